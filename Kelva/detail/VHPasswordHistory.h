#pragma once

#include <QCoreApplication>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The passwords a password row was saved with, as an item's data keeps them:
// "passwordHistory" (or the older "_passwordHistory") maps a row key to an array
// of {"value", "timestamp"} entries, oldest first; a timestamp is seconds since
// 2001-01-01 UTC with fraction.
class VHPasswordHistory final
{
    Q_DECLARE_TR_FUNCTIONS(VHPasswordHistory)

public:
    struct Entry
    {
        QString password;
        std::optional<double> timestamp; // none when the entry carries no usable date
    };

    // The stored history dictionary under its current or older name.
    static QJsonObject stored(const QJsonObject &data);
    // The entries of one row, newest first. Entries that are not objects are
    // passed over; a missing or non-numeric value or date reads as none.
    static QList<Entry> entries(const QJsonObject &data, const QString &key);
    // The day of an entry in the short date form of the locale; empty without a date.
    static QString formatTimestamp(const std::optional<double> &timestamp);
    // Seconds since 2001-01-01 UTC, with fraction.
    static double referenceSeconds(const QDateTime &when);
};
