#pragma once

#include <QByteArray>
#include <QCborArray>
#include <QMetaType>
#include <QString>

#include <optional>

// The frames of the link between the two programs: a 4-byte big-endian length,
// then one CBOR map {"op": <operation name>, "args": [<arguments>]}.
// The decoder trusts nothing: an oversized length, bytes that are not CBOR, or a
// message of the wrong shape makes it fail for good, and the caller drops the
// connection.
struct VHIpcMessage
{
    QString op;
    QCborArray args;
};

Q_DECLARE_METATYPE(VHIpcMessage)

class VHIpcCodec final
{
public:
    static constexpr qsizetype MaxFrameSize = 1024 * 1024;

    static QByteArray encode(const VHIpcMessage &message);

    // Feed received bytes; then take messages until none is complete.
    void append(const QByteArray &bytes);
    std::optional<VHIpcMessage> next();
    bool failed() const { return m_failed; }

private:
    QByteArray m_buffer;
    bool m_failed = false;
};
