/*
 * Encodes and decodes CBOR values and reads typed members from their maps. Decoding makes two
 * passes: a streaming walk checks the limits and the structure without building anything, and only
 * input that passes is parsed into a QCborValue. The typed readers then deal with members that are
 * absent or of the wrong type, so callers need no checks of their own.
 */
#include "VHArchive.h"

#include <QCborMap>
#include <QCborStreamReader>

namespace {

// A CBOR string may come in several chunks, and the reader moves past it only once EndOfString is
// returned. Any other final status is an error.
template<typename Read>
bool skipChunks(Read read)
{
    auto chunk = read();
    while (chunk.status == QCborStreamReader::Ok)
        chunk = read();
    return chunk.status == QCborStreamReader::EndOfString;
}

// Walks the whole encoding once without recursion, so that depth, element count,
// well-formedness and trailing bytes are checked before anything is built.
bool wellFormed(const QByteArray &bytes, const VHArchiveLimits &limits)
{
    QCborStreamReader reader(bytes);
    int depth = 0;
    qsizetype elements = 0;
    do {
        if (reader.lastError() != QCborError::NoError)
            return false;
        // The current container is used up. After leaving the outermost one, continue jumps to the
        // loop condition, which ends the walk.
        if (depth > 0 && !reader.hasNext()) {
            if (!reader.leaveContainer())
                return false;
            --depth;
            continue;
        }
        // Containers, keys and values each count: a map with one integer member is 3 elements.
        if (++elements > limits.maxElements)
            return false;
        switch (reader.type()) {
        case QCborStreamReader::Array:
        case QCborStreamReader::Map:
            // Tested before entering, so with maxDepth 64 the 64th nested level passes and the
            // 65th is refused.
            if (depth >= limits.maxDepth || !reader.enterContainer())
                return false;
            ++depth;
            break;
        case QCborStreamReader::String:
            if (!skipChunks([&reader] { return reader.readString(); }))
                return false;
            break;
        case QCborStreamReader::ByteArray:
            if (!skipChunks([&reader] { return reader.readByteArray(); }))
                return false;
            break;
        case QCborStreamReader::Tag:
        case QCborStreamReader::Invalid:
            return false;
        default:
            if (!reader.next())
                return false;
            break;
        }
    } while (depth > 0);
    // The walk stops after one top-level value, so the offset falls short of the size if anything
    // follows it.
    return reader.lastError() == QCborError::NoError && reader.currentOffset() == bytes.size();
}

} // namespace

QByteArray VHArchive::encode(const QCborValue &value)
{
    return value.toCbor();
}

std::optional<QCborValue> VHArchive::decode(const QByteArray &bytes, const VHArchiveLimits &limits)
{
    // The cheap size tests come first, so an oversized archive is refused without being walked.
    if (bytes.isEmpty() || bytes.size() > limits.maxBytes || !wellFormed(bytes, limits))
        return std::nullopt;
    QCborParserError error;
    QCborValue value = QCborValue::fromCbor(bytes, &error);
    if (error.error != QCborError::NoError)
        return std::nullopt;
    return value;
}

qint64 VHArchive::integer(const QCborMap &map, const QString &key, qint64 fallback)
{
    const QCborValue value = map.value(key);
    // An absent key yields an undefined value, which is no integer. A floating-point 3.0 gives the
    // fallback too.
    return value.isInteger() ? value.toInteger() : fallback;
}

bool VHArchive::boolean(const QCborMap &map, const QString &key, bool fallback)
{
    const QCborValue value = map.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

QString VHArchive::string(const QCborMap &map, const QString &key)
{
    const QCborValue value = map.value(key);
    if (!value.isString())
        return {};
    QString text = value.toString();
    // An empty text is still a text, not "none".
    if (text.isNull())
        text = QStringLiteral("");
    return text;
}
