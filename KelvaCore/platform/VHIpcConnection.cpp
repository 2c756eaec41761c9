/*
 * Carries messages over a local socket that it owns, between processes of the same user. The
 * constructor closes the link at once when the peer's user differs, so its caller must check
 * isOpen(), as connectTo() does. Received bytes pass through the codec and leave as
 * messageReceived(). A shared flag keeps closed() to one emission, whichever side ends the link.
 */
#include "VHIpcConnection.h"

#include <QDebug>

#include <sys/socket.h>
#include <unistd.h>

VHIpcConnection::VHIpcConnection(QLocalSocket *socket, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
{
    socket->setParent(this);
    connect(socket, &QLocalSocket::readyRead, this, &VHIpcConnection::readFrames);
    connect(socket, &QLocalSocket::disconnected, this, [this] {
        if (!m_closedSignalled) {
            m_closedSignalled = true;
            Q_EMIT closed();
        }
    });
    if (!isPeerSameUser(socket->socketDescriptor())) {
        qWarning().noquote() << "IPC: refused a peer of another user";
        close();
    }
}

VHIpcConnection::~VHIpcConnection()
{
    // The child socket is deleted after this body, when a late signal would reach a partly
    // destroyed object.
    if (m_socket)
        m_socket->disconnect(this);
}

VHIpcConnection *VHIpcConnection::connectTo(const QString &path, int timeoutMs, QObject *parent)
{
    auto *socket = new QLocalSocket();
    socket->connectToServer(path);
    if (!socket->waitForConnected(timeoutMs)) {
        delete socket;
        return nullptr;
    }
    auto *connection = new VHIpcConnection(socket, parent);
    if (!connection->isOpen()) {
        delete connection;
        return nullptr;
    }
    return connection;
}

bool VHIpcConnection::send(const QString &op, const QCborArray &args)
{
    if (!isOpen())
        return false;
    const QByteArray frame = VHIpcCodec::encode({op, args});
    // The limit covers the body alone, so the 4-byte prefix is taken off.
    if (frame.size() - 4 > VHIpcCodec::MaxFrameSize)
        return false;
    // True means the socket accepted the whole frame, not that the peer has received it.
    return m_socket->write(frame) == frame.size();
}

bool VHIpcConnection::isOpen() const
{
    return m_socket && m_socket->state() == QLocalSocket::ConnectedState;
}

void VHIpcConnection::close()
{
    if (m_socket && m_socket->state() != QLocalSocket::UnconnectedState) {
        m_socket->abort();
    }
    // abort() may already have emitted closed() through the disconnected handler; this covers a
    // socket that was unconnected before.
    if (!m_closedSignalled) {
        m_closedSignalled = true;
        Q_EMIT closed();
    }
}

bool VHIpcConnection::isPeerSameUser(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return false;
    struct ucred credentials {};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

void VHIpcConnection::readFrames()
{
    if (!m_socket)
        return;
    m_codec.append(m_socket->readAll());
    while (auto message = m_codec.next()) {
        Q_EMIT messageReceived(*message);
        // A slot may have closed the connection; frames still buffered are then dropped.
        if (!isOpen())
            return;
    }
    if (m_codec.failed()) {
        qWarning().noquote() << "IPC: closed a connection after a malformed frame";
        close();
    }
}
