/*
 * Turns messages into length-prefixed frames and received bytes back into messages. append() takes
 * bytes in whatever pieces they arrive, and next() cuts off one frame per call. When next() gives
 * nothing, failed() tells a broken stream from an incomplete frame.
 */
#include "VHIpcCodec.h"

#include "VHArchive.h"

#include <QCborMap>
#include <QtEndian>

QByteArray VHIpcCodec::encode(const VHIpcMessage &message)
{
    QCborMap map;
    map.insert(QStringLiteral("op"), message.op);
    map.insert(QStringLiteral("args"), message.args);
    const QByteArray body = map.toCborValue().toCbor();
    QByteArray frame(4, Qt::Uninitialized);
    // The length counts the body without these four bytes: 300 is written as 00 00 01 2C.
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
    // Judged before the body arrives, so an oversized length fails at once instead of letting the
    // buffer grow: 1048576 passes, 1048577 fails.
    if (length == 0 || length > MaxFrameSize) {
        m_failed = true;
        return std::nullopt;
    }
    if (m_buffer.size() < 4 + qsizetype(length))
        return std::nullopt;
    const QByteArray body = m_buffer.mid(4, length);
    m_buffer.remove(0, 4 + length);

    VHArchiveLimits limits;
    limits.maxDepth = 32;
    limits.maxBytes = MaxFrameSize;
    const std::optional<QCborValue> value = VHArchive::decode(body, limits);
    const QCborMap map = value ? value->toMap() : QCborMap();
    if (!value || !value->isMap() || !map.value(QStringLiteral("op")).isString()
        || !map.value(QStringLiteral("args")).isArray()) {
        m_failed = true;
        return std::nullopt;
    }
    return VHIpcMessage{map.value(QStringLiteral("op")).toString(), map.value(QStringLiteral("args")).toArray()};
}
