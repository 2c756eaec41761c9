/*
 * Accepts local-socket clients and passes on, through newConnection, those whose VHIpcConnection
 * is still open once constructed. A caller gets a path from socketPath and hands it to listen,
 * which fails on the empty path that stands for no private folder.
 */
#include "VHIpcServer.h"

#include "VHIpcConnection.h"
#include "VHPrivateFolder.h"

VHIpcServer::VHIpcServer(QObject *parent)
    : QObject(parent)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        // One signal can stand for several waiting clients, so the queue is emptied each time.
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            auto *connection = new VHIpcConnection(socket, this);
            if (!connection->isOpen()) {
                connection->deleteLater();
                continue;
            }
            connect(connection, &VHIpcConnection::closed, connection, &QObject::deleteLater);
            Q_EMIT newConnection(connection);
        }
    });
}

VHIpcServer::~VHIpcServer() = default;

QString VHIpcServer::socketPath(const QString &serviceName)
{
    const QString folder = VHPrivateFolder::runtimeFolder(QStringLiteral("kelva"));
    return folder.isEmpty() ? QString() : folder + u'/' + serviceName;
}

bool VHIpcServer::listen(const QString &path, QString *error)
{
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("No private runtime folder for the socket");
        return false;
    }
    // A socket file left behind by a crash would make listen fail with the address in use.
    QLocalServer::removeServer(path);
    if (!m_server.listen(path)) {
        if (error)
            *error = m_server.errorString();
        return false;
    }
    return true;
}

void VHIpcServer::close()
{
    m_server.close();
}
