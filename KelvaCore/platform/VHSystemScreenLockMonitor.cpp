/*
 * Merges two independent D-Bus sources into the one signal screenLocked(): the screen saver's
 * ActiveChanged on the session bus and logind's Lock on the system bus. Either bus may be missing;
 * the other is still watched and the gap is only logged. A lock reported by both sources is
 * emitted twice, so receivers must accept repeats.
 */
#include "VHSystemScreenLockMonitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

#include <unistd.h>

Q_LOGGING_CATEGORY(vhScreenLockLog, "kelva.screenlock")

std::unique_ptr<VHScreenLockMonitor> VHScreenLockMonitor::createSystemMonitor(QObject *parent)
{
    return std::make_unique<VHSystemScreenLockMonitor>(parent);
}

VHSystemScreenLockMonitor::VHSystemScreenLockMonitor(QObject *parent)
    : VHScreenLockMonitor(parent)
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        qCInfo(vhScreenLockLog) << "no session bus: screen-saver starts are not seen";
    } else {
        // Any sender and path: desktops publish the interface under several paths.
        session.connect(QString(), QString(), QStringLiteral("org.freedesktop.ScreenSaver"),
                        QStringLiteral("ActiveChanged"), this, SLOT(screenSaverActiveChanged(bool)));
    }
    watchLogindSession();
}

void VHSystemScreenLockMonitor::watchLogindSession()
{
    QDBusConnection system = QDBusConnection::systemBus();
    if (!system.isConnected()) {
        qCInfo(vhScreenLockLog) << "no system bus: session locks are not seen";
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSessionByPID"));
    // logind declares this argument as an unsigned 32-bit number, and D-Bus matches argument types
    // exactly.
    call << static_cast<uint>(::getpid());
    // Asynchronous, so construction does not wait for logind; a Lock sent before the reply is
    // handled goes unseen. As a child of this object, the watcher goes away with it.
    auto *watcher = new QDBusPendingCallWatcher(system.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        // Deleted later because the watcher is still emitting the signal that runs this lambda.
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            qCInfo(vhScreenLockLog).noquote() << "no logind session: session locks are not seen:"
                                              << reply.error().message();
            return;
        }
        // Only our own session's Lock: other users' sessions are none of our business.
        QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"), reply.value().path(),
                                             QStringLiteral("org.freedesktop.login1.Session"),
                                             QStringLiteral("Lock"), this, SLOT(sessionLocked()));
    });
}

void VHSystemScreenLockMonitor::screenSaverActiveChanged(bool active)
{
    // The signal also comes with false when the screen saver ends, which is not a lock.
    if (active)
        Q_EMIT screenLocked();
}

void VHSystemScreenLockMonitor::sessionLocked()
{
    Q_EMIT screenLocked();
}
