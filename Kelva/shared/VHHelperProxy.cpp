#include "VHHelperProxy.h"

#include "Defaults.h"
#include "VHDatabase.h"
#include "VHIpcConnection.h"
#include "VHIpcServer.h"
#include "VHLinkOperations.h"
#include "VHLoginItem.h"
#include "VHSettingsKeys.h"
#include "VHStorageSettings.h"
#include "VHTiming.h"

#include <QCborArray>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QTimer>

Q_LOGGING_CATEGORY(vhHelperLog, "kelva.helperlink")

namespace {
// A password longer than this is not a password a person typed.
constexpr qsizetype MaxPasswordLength = 4096;
// A helper just started needs a moment before it listens: up to 5 s, tried
// every 0.2 s.
constexpr int ListenAttempts = 25;
} // namespace

// The part of the link that lives on its own thread.
class VHHelperProxy::Link final : public QObject
{
public:
    Link(std::unique_ptr<VHLoginItem> loginItem, const QString &socket)
        : m_loginItem(std::move(loginItem))
        , m_socket(socket)
    {
    }

    ~Link() override { disconnectFromHelper(); }

    std::function<void(const VHIpcMessage &)> onMessage;
    std::function<bool(qint64)> passwordRecipient;
    QMutex checkLock; // guards passwordRecipient
    // A helper that had ended answers again (started anew, or found running):
    // it needs what a helper gets at start.
    std::function<void()> onRestarted;
    // The helper cannot be kept running (why); empty once it answers again.
    std::function<void(const QString &)> onUnavailable;

    bool connectToHelper(int attempts = 1)
    {
        disconnectFromHelper();
        for (int i = 0; i < attempts; ++i) {
            if (i > 0)
                QThread::msleep(static_cast<unsigned long>(VHTiming::ms(0.2)));
            VHIpcConnection *connection = VHIpcConnection::connectTo(m_socket, 1000, this);
            if (!connection)
                continue;
            m_connection = connection;
            QObject::connect(connection, &VHIpcConnection::messageReceived, this, [this](const VHIpcMessage &m) {
                if (onMessage)
                    onMessage(m);
            });
            QObject::connect(connection, &VHIpcConnection::closed, this, [this, connection] {
                if (m_connection != connection)
                    return;
                disconnectFromHelper();
                // We did not close it: the helper may have ended.
                helperLost();
            });
            if (!m_unavailable.isNull()) {
                m_unavailable.clear();
                m_restarts.clear();
                if (onUnavailable)
                    onUnavailable(QString());
            }
            return true;
        }
        return false;
    }

    void disconnectFromHelper()
    {
        if (VHIpcConnection *connection = m_connection) {
            m_connection = nullptr;
            connection->disconnect(this);
            connection->close();
            connection->deleteLater();
        }
    }

    // Sends with a bounded number of reconnects; a message that cannot be
    // delivered is dropped.
    void send(const QString &op, const QCborArray &args, bool carriesPassword = false)
    {
        for (int attempt = 0; attempt < SendAttempts; ++attempt) {
            if (!m_connection && !connectToHelper())
                continue;
            if (carriesPassword && !mayReceivePassword()) {
                qCWarning(vhHelperLog).noquote() << op << "not sent: the peer is not KelvaHelper";
                disconnectFromHelper();
                return;
            }
            // Flushed here, on the link's thread, so a message sent just before
            // quit is not lost with the connection.
            if (m_connection->send(op, args) && m_connection->flush(1000))
                return;
            disconnectFromHelper();
        }
        qCInfo(vhHelperLog).noquote() << op << "not delivered: the helper does not answer";
        helperLost();
    }

    void setEnabled(bool enabled)
    {
        disconnectFromHelper();
        // Asked for, so not a helper that ended on its own: the count of
        // restarts begins anew.
        m_wanted = enabled;
        m_restarts.clear();
        QString error;
        if (!m_loginItem->setEnabled(enabled, &error)) {
            qCWarning(vhHelperLog).noquote() << (enabled ? "startHelper failed:" : "stopHelper failed:") << error;
            if (enabled)
                giveUp(error);
        }
    }

    // The helper was to run and does not answer: unless it was told to stop,
    // it is started again a moment later, at most RestartLimit times within
    // RestartPeriodSeconds, so a helper that ends at once is not started over
    // and over.
    void helperLost()
    {
        if (!m_wanted || m_recoveryPending || !m_unavailable.isNull())
            return;
        m_recoveryPending = true;
        QTimer::singleShot(VHTiming::ms(RestartPauseSeconds), this, [this] {
            m_recoveryPending = false;
            recover();
        });
    }

private:
    void recover()
    {
        if (!m_wanted || m_connection)
            return;
        // Started again meanwhile, by the session or by hand: it still needs
        // what a helper gets at start.
        if (connectToHelper()) {
            qCInfo(vhHelperLog) << "the helper answers again";
            if (onRestarted)
                onRestarted();
            return;
        }
        if (!m_clock.isValid())
            m_clock.start();
        const qint64 now = m_clock.elapsed();
        const qint64 period = VHTiming::ms(RestartPeriodSeconds);
        m_restarts.removeIf([now, period](qint64 at) { return now - at >= period; });
        if (m_restarts.size() >= RestartLimit) {
            giveUp(QStringLiteral("started again %1 times, it still does not answer").arg(RestartLimit));
            return;
        }
        m_restarts.append(now);
        qCWarning(vhHelperLog) << "the helper ended; starting it again";
        QString error;
        if (!m_loginItem->setEnabled(true, &error)) {
            giveUp(error);
            return;
        }
        if (connectToHelper(ListenAttempts)) {
            if (onRestarted)
                onRestarted();
            return;
        }
        helperLost();
    }

    void giveUp(const QString &reason)
    {
        m_unavailable = reason.isEmpty() ? QStringLiteral("unknown") : reason;
        qCWarning(vhHelperLog).noquote() << "the helper cannot be kept running:" << m_unavailable;
        if (onUnavailable)
            onUnavailable(m_unavailable);
    }

    bool mayReceivePassword()
    {
        const qint64 pid = m_connection->peerProcessId();
        QMutexLocker locker(&checkLock);
        return passwordRecipient ? passwordRecipient(pid) : VHXdgLoginItem::isHelperProcess(pid);
    }

    std::unique_ptr<VHLoginItem> m_loginItem;
    QString m_socket;
    QPointer<VHIpcConnection> m_connection;
    bool m_wanted = false; // enabled: the helper is to run while we do
    bool m_recoveryPending = false;
    QString m_unavailable; // why the helper could not be kept running; null while it runs
    QElapsedTimer m_clock;
    QList<qint64> m_restarts; // when it was started again, on m_clock
};

VHHelperProxy &VHHelperProxy::sharedInstance()
{
    // Made once, whichever thread asks first; never destroyed before the end of the
    // program (quit calls shutdown()).
    static VHHelperProxy *instance = [] {
        const QString socket = VHIpcServer::socketPath(helperServiceName());
        return new VHHelperProxy(VHDatabase::sharedInstance(), Defaults::standard(),
                                 std::make_unique<VHXdgLoginItem>(socket), socket);
    }();
    return *instance;
}

QString VHHelperProxy::helperServiceName()
{
    return QStringLiteral("Q7XK2MMM4R.com.varnhollow.KelvaHelper");
}

VHHelperProxy::VHHelperProxy(VHDatabase &store, Defaults &defaults, std::unique_ptr<VHLoginItem> loginItem,
                             const QString &helperSocket, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_defaults(defaults)
    , m_link(new Link(std::move(loginItem), helperSocket))
{
    m_thread.setObjectName(QStringLiteral("helper link"));
    m_link->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_link, &QObject::deleteLater);
    m_link->onMessage = [this](const VHIpcMessage &message) {
        QMetaObject::invokeMethod(this, [this, message] { received(message); }, Qt::QueuedConnection);
    };
    m_link->onRestarted
        = [this] { QMetaObject::invokeMethod(this, &VHHelperProxy::relink, Qt::QueuedConnection); };
    m_link->onUnavailable = [this](const QString &reason) {
        QMetaObject::invokeMethod(
            this, [this, reason] { Q_EMIT helperUnavailable(reason); }, Qt::QueuedConnection);
    };
    m_thread.start();
}

VHHelperProxy::~VHHelperProxy()
{
    shutdown();
}

void VHHelperProxy::post(std::function<void(Link &)> work)
{
    if (!m_thread.isRunning())
        return;
    QMetaObject::invokeMethod(m_link, [link = m_link, work = std::move(work)] { work(*link); },
                              Qt::QueuedConnection);
}

void VHHelperProxy::shutdown(int timeoutMs)
{
    if (!m_thread.isRunning())
        return;
    post([](Link &link) {
        link.disconnectFromHelper();
        QThread::currentThread()->quit();
    });
    if (!m_thread.wait(timeoutMs)) {
        qCWarning(vhHelperLog) << "the helper link did not finish in time";
        m_thread.quit();
        m_thread.wait();
    }
}

void VHHelperProxy::setPasswordRecipientCheck(std::function<bool(qint64)> check)
{
    QMutexLocker locker(&m_link->checkLock);
    m_link->passwordRecipient = std::move(check);
}

void VHHelperProxy::stopAndStartAtLaunch()
{
    const QCborMap configuration = configurationDictionary();
    // The helper keeps its own copy of the storage settings. Sending ours at every
    // start puts that copy right when it was lost or never made (the helper leaves
    // settings equal to its own alone); without them it would serve nothing.
    const QCborMap storage = storageConfigurationDictionary();
    post([configuration, storage](Link &link) {
        link.setEnabled(false);
        QThread::msleep(static_cast<unsigned long>(VHTiming::ms(1.0)));
        link.setEnabled(true);
        link.connectToHelper(ListenAttempts);
        link.send(VHLinkOperations::ChangeConfiguration, {configuration});
        if (!storage.isEmpty())
            link.send(VHLinkOperations::ChangeConfiguration, {storage});
    });
}

void VHHelperProxy::relink()
{
    // As at start: the preferences and where the database is; and, while we are
    // unlocked, the password, so that the browser is served without a sign-in.
    changeConfiguration();
    changeStorageConfiguration();
    login(m_store.getPassword());
}

void VHHelperProxy::startHelper()
{
    post([](Link &link) { link.setEnabled(true); });
}

void VHHelperProxy::stopHelper()
{
    post([](Link &link) { link.setEnabled(false); });
}

void VHHelperProxy::connectToHelper()
{
    post([](Link &link) { link.connectToHelper(); });
}

void VHHelperProxy::disconnectFromHelper()
{
    post([](Link &link) { link.disconnectFromHelper(); });
}

void VHHelperProxy::login(const QString &password)
{
    if (password.isEmpty())
        return;
    post([password](Link &link) { link.send(VHLinkOperations::Login, {password}, true); });
}

void VHHelperProxy::logout()
{
    post([](Link &link) { link.send(VHLinkOperations::Logout, {}); });
}

void VHHelperProxy::sendLoginIfNeeded()
{
    post([](Link &link) { link.send(VHLinkOperations::SendLoginIfNeeded, {}); });
}

void VHHelperProxy::changeConfiguration()
{
    const QCborMap configuration = configurationDictionary();
    post([configuration](Link &link) { link.send(VHLinkOperations::ChangeConfiguration, {configuration}); });
}

void VHHelperProxy::changeStorageConfiguration()
{
    const QCborMap configuration = storageConfigurationDictionary();
    if (configuration.isEmpty())
        return; // nothing chosen yet: the helper has nothing to follow
    post([configuration](Link &link) { link.send(VHLinkOperations::ChangeConfiguration, {configuration}); });
}

QCborMap VHHelperProxy::configurationDictionary() const
{
    QCborMap map;
    map.insert(VHSettingsKeys::AutoLockEnabled, m_defaults.boolValue(VHSettingsKeys::AutoLockEnabled));
    map.insert(VHSettingsKeys::AutoLockTimeout, m_defaults.integerValue(VHSettingsKeys::AutoLockTimeout));
    map.insert(VHSettingsKeys::LockWhenScreenSaverActivated,
               m_defaults.boolValue(VHSettingsKeys::LockWhenScreenSaverActivated));
    map.insert(VHSettingsKeys::AutomaticallyAskToSavePasswords,
               m_defaults.boolValue(VHSettingsKeys::AutomaticallyAskToSavePasswords));
    const QByteArray shortcut = m_defaults.dataValue(VHSettingsKeys::ShortcutKeyAutoLogin);
    if (!shortcut.isEmpty())
        map.insert(VHSettingsKeys::ShortcutKeyAutoLogin, shortcut);
    map.insert(VHSettingsKeys::AutomaticBackups, m_defaults.boolValue(VHSettingsKeys::AutomaticBackups));
    return map;
}

QCborMap VHHelperProxy::storageConfigurationDictionary() const
{
    // From the stored settings, which every storage change writes first: at start-up
    // the store has not been configured from them yet.
    return VHStorageSettings(m_defaults).linkConfiguration();
}

void VHHelperProxy::received(const VHIpcMessage &message)
{
    const QString &op = message.op;
    const QCborArray &args = message.args;
    if (op == VHLinkOperations::Login) {
        if (args.size() != 1 || !args.at(0).isString())
            return;
        const QString password = args.at(0).toString();
        if (password.isEmpty() || password.size() > MaxPasswordLength)
            return;
        // No database is configured (the set-up assistant runs): nothing to unlock.
        if (m_store.storageType() == VHDatabaseStorageTypeUndefined && m_store.storageURL().isEmpty())
            return;
        const QString held = m_store.getPassword();
        // A password we hold already is never replaced from outside.
        if (!held.isNull() && held != password) {
            qCWarning(vhHelperLog) << "doLogin ignored: it differs from the password in use";
            return;
        }
        m_store.setPassword(password);
    } else if (op == VHLinkOperations::Logout) {
        if (args.isEmpty())
            m_store.setPassword(QString());
    } else if (op == VHLinkOperations::ReportPortHeld) {
        if (args.size() == 1 && args.at(0).isString() && args.at(0).toString().size() <= 256)
            Q_EMIT extensionPortHeld(args.at(0).toString());
    } else if (op == VHLinkOperations::SendLoginIfNeeded || op == VHLinkOperations::ChangeConfiguration
               || op == VHLinkOperations::GetVersion || op == VHLinkOperations::EditItem) {
        // Accepted; the main program has nothing to do for them (an item to
        // edit comes as a "kelvaedit" address instead).
    } else {
        qCInfo(vhHelperLog).noquote() << "unknown message from the helper:" << op.left(64);
    }
}
