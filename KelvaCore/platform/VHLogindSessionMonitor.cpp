/*
 * Follows over D-Bus whether this process's logind session is active and feeds the answer to
 * setActive. The constructor starts a chain of asynchronous calls: findSession gets the session's
 * object path, watchSession subscribes to its changes, and readActive fetches the first value.
 * Later changes come in through propertiesChanged. No step waits for its reply, so isActive goes
 * on saying true until a value arrives, and a call that fails leaves the value as it was.
 */
#include "VHLogindSessionMonitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>

#include <unistd.h>

Q_LOGGING_CATEGORY(vhSessionLog, "kelva.session")

namespace {
const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString activeProperty = QStringLiteral("Active");
} // namespace

std::unique_ptr<VHSessionActivityMonitor> VHSessionActivityMonitor::createSystemMonitor(QObject *parent)
{
    return std::make_unique<VHLogindSessionMonitor>(parent);
}

VHLogindSessionMonitor::VHLogindSessionMonitor(QObject *parent)
    : VHSessionActivityMonitor(parent)
{
    if (!QDBusConnection::systemBus().isConnected()) {
        giveUp(QStringLiteral("no system bus"));
        return;
    }
    findSession(true);
}

// Asks logind's manager for the session, first by process id. A failed reply may start a second
// try by session id, and as that one passes false it cannot start a third.
void VHLogindSessionMonitor::findSession(bool byProcess)
{
    QDBusMessage call = QDBusMessage::createMethodCall(logindService, QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       byProcess ? QStringLiteral("GetSessionByPID")
                                                                 : QStringLiteral("GetSession"));
    if (byProcess)
        call << static_cast<uint>(::getpid());
    else
        call << qEnvironmentVariable("XDG_SESSION_ID");
    // The watcher is a child of the monitor and the handler has the monitor as its context, so a
    // reply that comes after destruction runs nothing. The call fails by itself after 5000 ms.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, byProcess](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (!reply.isError()) {
            watchSession(reply.value().path());
            return;
        }
        // A helper started outside the session's process tree (a user service)
        // still knows its session from the environment.
        if (byProcess && !qEnvironmentVariable("XDG_SESSION_ID").isEmpty()) {
            findSession(false);
            return;
        }
        giveUp(reply.error().message());
    });
}

void VHLogindSessionMonitor::watchSession(const QString &path)
{
    m_sessionPath = path;
    QDBusConnection::systemBus().connect(logindService, path, propertiesInterface,
                                         QStringLiteral("PropertiesChanged"), this,
                                         SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    // Read only after subscribing: a change that fell between a read and a later subscription
    // would be missed, and the old value would stay.
    readActive();
}

void VHLogindSessionMonitor::readActive()
{
    QDBusMessage call = QDBusMessage::createMethodCall(logindService, m_sessionPath, propertiesInterface,
                                                       QStringLiteral("Get"));
    call << sessionInterface << activeProperty;
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError()) {
            qCInfo(vhSessionLog).noquote() << "cannot read the session's Active property:" << reply.error().message();
            return;
        }
        setActive(reply.value().variant().toBool());
    });
}

void VHLogindSessionMonitor::propertiesChanged(const QString &interface, const QVariantMap &changed,
                                               const QStringList &invalidated)
{
    if (interface != sessionInterface)
        return;
    // The signal carries a changed property with its new value, or just its name among the
    // invalidated ones. In the second case the value has to be fetched.
    const auto value = changed.constFind(activeProperty);
    if (value != changed.constEnd())
        setActive(value->toBool());
    else if (invalidated.contains(activeProperty))
        readActive();
}

// Logging is enough here: it is reached before any subscription or read, so the value is still the
// initial true.
void VHLogindSessionMonitor::giveUp(const QString &why)
{
    qCInfo(vhSessionLog).noquote() << QStringLiteral("session activity is not followed (%1): the session counts as active")
                                              .arg(why);
}
