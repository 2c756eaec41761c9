#pragma once

#include "VHIpcCodec.h"

#include <QLocalSocket>
#include <QObject>
#include <QPointer>

// One end of the link between the two programs, over a local socket. The peer is
// checked before anything is read or sent: it must run as our own user
// (SO_PEERCRED), else the connection is closed. A malformed frame closes the
// connection and nothing more.
class VHIpcConnection final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHIpcConnection)

public:
    // Takes ownership of a connected socket (server side).
    explicit VHIpcConnection(QLocalSocket *socket, QObject *parent = nullptr);
    ~VHIpcConnection() override;

    // Client side: connects to the socket at `path` and waits at most
    // `timeoutMs` for it. Returns null when nobody listens or the peer is not ours.
    static VHIpcConnection *connectTo(const QString &path, int timeoutMs, QObject *parent = nullptr);

    // Sends one message; false when the connection is closed.
    bool send(const QString &op, const QCborArray &args = {});
    bool isOpen() const;
    void close();

    // Whether the socket's peer runs as this process's user.
    static bool isPeerSameUser(qintptr socketDescriptor);

Q_SIGNALS:
    void messageReceived(const VHIpcMessage &message);
    void closed();

private:
    void readFrames();

    QPointer<QLocalSocket> m_socket;
    VHIpcCodec m_codec;
    bool m_closedSignalled = false;
};
