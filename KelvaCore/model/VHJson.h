#pragma once

#include "VHError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Typed reads of members of JSON objects that came from files, the other program
// or the network. A member that is absent or of another type gives the fallback:
// a value of the wrong type is never taken over.
class VHJson final
{
public:
    VHJson() = delete;

    // The top-level object of `json`, or none with an error for text that is not
    // JSON or whose top-level value is not an object.
    static std::optional<QJsonObject> parseObject(const QByteArray &json, VHError *error = nullptr);

    // A JSON number as a whole number: integers exactly, other finite numbers in
    // range truncated toward zero. Text, booleans and the rest give the fallback.
    static qint64 integer(const QJsonObject &object, const QString &key, qint64 fallback = 0);
    // A text member ("" stays an empty, non-null text); a null QString otherwise.
    static QString string(const QJsonObject &object, const QString &key);
    static std::optional<QJsonObject> object(const QJsonObject &object, const QString &key);

    // The error the JSON reader reports (the system's JSON reading error code).
    static VHError parseError(const QString &description);
};
