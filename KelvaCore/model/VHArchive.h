#pragma once

#include <QByteArray>
#include <QCborValue>

#include <optional>

// Our keyed archive: a CBOR value (usually a QCborMap with string keys). Archives
// reach us from the clipboard, drag and drop, the settings file and the other
// program, so decoding is bounded and treats the bytes as hostile: anything
// malformed, too deep, too large or with trailing bytes gives no value, never a
// crash. CBOR tags are not part of our archives and are refused.
struct VHArchiveLimits
{
    int maxDepth = 64;                          // nested arrays and maps
    qsizetype maxBytes = 16 * 1024 * 1024;      // size of the encoded archive
    qsizetype maxElements = 2 * 1024 * 1024;    // values of every kind, all levels
};

class VHArchive final
{
public:
    static QByteArray encode(const QCborValue &value);
    static std::optional<QCborValue> decode(const QByteArray &bytes, const VHArchiveLimits &limits = {});

    // Typed reads of one member of an archived map. A member that is absent or of
    // another type gives the fallback: a wrong-typed value is never taken over.
    static qint64 integer(const QCborMap &map, const QString &key, qint64 fallback = 0);
    static bool boolean(const QCborMap &map, const QString &key, bool fallback = false);
    static QString string(const QCborMap &map, const QString &key); // null QString when absent or not text
};
