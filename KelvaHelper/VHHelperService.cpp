/*
 * Runs a socket server on a thread of its own and exchanges small operation messages with the main
 * program. The outer class is a thin front: start and stop wait for the worker, while the send and
 * report calls are queued to it and return at once. The worker owns the server and the connection
 * list and touches them only on its thread; two atomics carry the listening state and connection
 * count to other threads. Incoming messages have their arguments checked before the lock, store or
 * configuration is used.
 */
#include "VHHelperService.h"

#include "VHDatabase.h"
#include "VHHelperLock.h"
#include "VHIpcConnection.h"
#include "VHIpcServer.h"
#include "VHLinkOperations.h"

#include <QCborMap>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

#include <atomic>
#include <mutex>

Q_LOGGING_CATEGORY(vhHelperServiceLog, "kelva.helper.service")

class VHHelperService::Worker final : public QObject
{
public:
    explicit Worker(const Services &services)
        : m_services(services)
    {
    }

    bool listen(const QString &path, QString *error)
    {
        // Made here and not in the constructor, because the constructor runs on the caller's
        // thread and the server must belong to the worker's.
        m_server = new VHIpcServer(this);
        connect(m_server, &VHIpcServer::newConnection, this, &Worker::accept);
        if (!m_server->listen(path, error)) {
            delete m_server;
            m_server = nullptr;
            return false;
        }
        m_listening.store(true);
        return true;
    }

    void shutdown()
    {
        m_listening.store(false);
        for (const QPointer<VHIpcConnection> &connection : std::as_const(m_connections)) {
            if (connection) {
                // Disconnected first, so that close() cannot run the closed handler, which would
                // remove entries from the list this loop is walking.
                connection->disconnect(this);
                connection->close();
                delete connection.data();
            }
        }
        m_connections.clear();
        m_count.store(0);
        delete m_server;
        m_server = nullptr;
    }

    // To the newest connection that is still open.
    void sendToMainProgram(const QString &op, bool withPassword)
    {
        VHIpcConnection *connection = newestConnection();
        if (!connection) {
            qCInfo(vhHelperServiceLog).noquote() << op << "not sent: no main program is connected";
            return;
        }
        QCborArray args;
        if (withPassword) {
            // Read when the message is about to go out, not when sendLogin was called; an empty
            // password means there is nothing to send.
            const QString password = m_services.store.getPassword();
            if (password.isEmpty())
                return;
            args.append(password);
        }
        if (!connection->send(op, args))
            qCWarning(vhHelperServiceLog).noquote() << op << "not delivered to the main program";
    }

    void setPortHolder(const QString &userName)
    {
        // A repeated report is not sent again. An empty name that replaces a real one does go out,
        // which tells the main program that the port is free.
        if (userName == m_portHolder)
            return;
        m_portHolder = userName;
        if (VHIpcConnection *connection = newestConnection())
            connection->send(VHLinkOperations::ReportPortHeld, {userName});
    }

    bool isListening() const { return m_listening.load(); }
    int connectionCount() const { return m_count.load(); }

private:
    void accept(VHIpcConnection *connection)
    {
        m_connections.append(connection);
        m_count.store(m_connections.size());
        connect(connection, &VHIpcConnection::messageReceived, this,
                [this, connection](const VHIpcMessage &message) { received(connection, message); });
        connect(connection, &VHIpcConnection::closed, this, [this, connection] {
            m_connections.removeAll(connection);
            // A QPointer turns null when its connection is destroyed, so such entries are swept
            // out here too and do not inflate the count.
            m_connections.removeAll(nullptr);
            m_count.store(m_connections.size());
        });
        // A newcomer missed the earlier report. With no holder there is nothing to tell it.
        if (!m_portHolder.isEmpty())
            connection->send(VHLinkOperations::ReportPortHeld, {m_portHolder});
    }

    VHIpcConnection *newestConnection() const
    {
        // New connections are appended, so walking backwards finds the newest first; closed or
        // destroyed ones are passed over.
        for (auto it = m_connections.crbegin(); it != m_connections.crend(); ++it) {
            if (*it && (*it)->isOpen())
                return it->data();
        }
        return nullptr;
    }

    void received(VHIpcConnection *from, const VHIpcMessage &message)
    {
        const QString &op = message.op;
        const QCborArray &args = message.args;
        if (op == VHLinkOperations::ChangeConfiguration) {
            if (args.size() != 1 || !args.at(0).isMap())
                return malformed(from, op);
            VHHelperConfiguration::apply(args.at(0).toMap(), m_services.defaults, m_services.effects);
        } else if (op == VHLinkOperations::Login) {
            if (args.size() != 1 || !args.at(0).isString())
                return malformed(from, op);
            m_services.lock.loginFromMainProgram(args.at(0).toString());
        } else if (op == VHLinkOperations::Logout) {
            if (!args.isEmpty())
                return malformed(from, op);
            m_services.lock.logout();
        } else if (op == VHLinkOperations::SendLoginIfNeeded) {
            if (!args.isEmpty())
                return malformed(from, op);
            sendLoginIfNeeded(from);
        } else if (op == VHLinkOperations::GetVersion) {
            if (!args.isEmpty())
                return malformed(from, op);
            qCInfo(vhHelperServiceLog).noquote()
                << "doGetVersion:" << QCoreApplication::applicationName() << QCoreApplication::applicationVersion();
            from->send(op, {versionPlaceholder()});
        } else if (op == VHLinkOperations::EditItem) {
            qCInfo(vhHelperServiceLog) << "doEditItem is not served by the helper";
        } else {
            // The name comes from the peer, so the log takes at most 64 characters of it. Unlike
            // malformed arguments, an unknown operation leaves the connection open.
            qCInfo(vhHelperServiceLog).noquote() << "unknown operation:" << op.left(64);
        }
    }

    void sendLoginIfNeeded(VHIpcConnection *from)
    {
        // Only to the connection that asked: it passed the same-user check.
        std::lock_guard locked(m_services.store);
        // The state check and the password read share one hold of the store's lock, so nothing
        // else that takes that lock can come between them.
        if (m_services.lock.lockState() != VHHelperLockState::Unlocked)
            return;
        const QString password = m_services.store.getPassword();
        if (!password.isEmpty())
            from->send(VHLinkOperations::Login, {password});
    }

    void malformed(VHIpcConnection *from, const QString &op)
    {
        qCWarning(vhHelperServiceLog).noquote() << op.left(64) << "with malformed arguments: connection closed";
        from->close();
    }

    // A copy of the struct, but its store, lock and defaults are references: those objects must
    // outlive the worker.
    Services m_services;
    VHIpcServer *m_server = nullptr;
    QList<QPointer<VHIpcConnection>> m_connections; // oldest first
    QString m_portHolder;
    std::atomic<bool> m_listening{false};
    std::atomic<int> m_count{0};
};

VHHelperService::VHHelperService(const Services &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{
    m_thread.setObjectName(QStringLiteral("helper service"));
}

VHHelperService::~VHHelperService()
{
    // Destroying a QThread that is still running is a fatal error in Qt, so the thread has to end
    // before the members go.
    stop();
}

QString VHHelperService::serviceName()
{
    return QStringLiteral("Q7XK2MMM4R.com.varnhollow.KelvaHelper");
}

QString VHHelperService::versionPlaceholder()
{
    return QStringLiteral("helper-1.0");
}

bool VHHelperService::start(const QString &socketPath, QString *error)
{
    // Already started: the call succeeds without looking at the new path.
    if (m_worker)
        return true;
    // Made without a parent, since Qt does not move an object that has one to another thread;
    // stop() deletes it.
    m_worker = new Worker(m_services);
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    bool listening = false;
    QString failure;
    // Blocking until listen() returns is what lets the lambda capture these locals by reference.
    // The thread must already be running, and a call from the worker's own thread would deadlock.
    QMetaObject::invokeMethod(
        m_worker, [&] { listening = m_worker->listen(socketPath, &failure); }, Qt::BlockingQueuedConnection);
    if (!listening) {
        if (error)
            *error = failure;
        // shutdown() copes with a listen that failed, as the server pointer is null by then and
        // the list is empty.
        stop();
        return false;
    }
    return true;
}

void VHHelperService::stop()
{
    if (!m_worker)
        return;
    // The order matters: sockets are closed on the thread that owns them, then the event loop
    // ends, and the worker is deleted only once the thread has finished. Sends queued earlier run
    // before this call.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->shutdown(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
    m_worker = nullptr;
}

bool VHHelperService::isListening() const
{
    return m_worker && m_worker->isListening();
}

int VHHelperService::connectionCount() const
{
    return m_worker ? m_worker->connectionCount() : 0;
}

void VHHelperService::sendLogin()
{
    if (m_worker) {
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker] { worker->sendToMainProgram(VHLinkOperations::Login, true); },
            Qt::QueuedConnection);
    }
}

void VHHelperService::sendLogout()
{
    if (m_worker) {
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker] { worker->sendToMainProgram(VHLinkOperations::Logout, false); },
            Qt::QueuedConnection);
    }
}

void VHHelperService::reportPortHolder(const QString &userName)
{
    if (m_worker) {
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, userName] { worker->setPortHolder(userName); }, Qt::QueuedConnection);
    }
}
