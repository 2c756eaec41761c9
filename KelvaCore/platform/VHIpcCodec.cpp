#include "VHIpcCodec.h"

#include <QCborMap>
#include <QCborStreamReader>
#include <QtEndian>

namespace {

constexpr int MaxDepth = 32;

// QCborValue::fromCbor recurses without a bound; refuse deep nesting before it.
bool skipValue(QCborStreamReader &reader, int depth)
{
    if (depth > MaxDepth)
        return false;
    if (reader.isArray() || reader.isMap()) {
        if (!reader.enterContainer())
            return false;
        while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
            if (!skipValue(reader, depth + 1))
                return false;
        }
        return reader.lastError() == QCborError::NoError && reader.leaveContainer();
    }
    if (reader.isString()) {
        auto chunk = reader.readString();
        while (chunk.status == QCborStreamReader::Ok)
            chunk = reader.readString();
        return chunk.status == QCborStreamReader::EndOfString;
    }
    if (reader.isByteArray()) {
        auto chunk = reader.readByteArray();
        while (chunk.status == QCborStreamReader::Ok)
            chunk = reader.readByteArray();
        return chunk.status == QCborStreamReader::EndOfString;
    }
    return reader.next();
}

bool depthWithin(const QByteArray &bytes)
{
    QCborStreamReader reader(bytes);
    return skipValue(reader, 0) && reader.lastError() == QCborError::NoError;
}

} // namespace

QByteArray VHIpcCodec::encode(const VHIpcMessage &message)
{
    QCborMap map;
    map.insert(QStringLiteral("op"), message.op);
    map.insert(QStringLiteral("args"), message.args);
    const QByteArray body = map.toCborValue().toCbor();
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian<quint32>(static_cast<quint32>(body.size()), frame.data());
    return frame + body;
}

void VHIpcCodec::append(const QByteArray &bytes)
{
    if (!m_failed)
        m_buffer.append(bytes);
}

std::optional<VHIpcMessage> VHIpcCodec::next()
{
    if (m_failed || m_buffer.size() < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    if (length == 0 || length > MaxFrameSize) {
        m_failed = true;
        return std::nullopt;
    }
    if (m_buffer.size() < 4 + qsizetype(length))
        return std::nullopt;
    const QByteArray body = m_buffer.mid(4, length);
    m_buffer.remove(0, 4 + length);

    QCborParserError error;
    const QCborValue value = depthWithin(body) ? QCborValue::fromCbor(body, &error) : QCborValue();
    const QCborMap map = value.toMap();
    if (!value.isMap() || error.error != QCborError::NoError || !map.value(QStringLiteral("op")).isString()
        || !map.value(QStringLiteral("args")).isArray()) {
        m_failed = true;
        return std::nullopt;
    }
    return VHIpcMessage{map.value(QStringLiteral("op")).toString(), map.value(QStringLiteral("args")).toArray()};
}
