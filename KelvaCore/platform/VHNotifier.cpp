/*
 * Sends notices to the desktop's notification service over D-Bus and writes those it cannot
 * deliver to the log. notify returns without waiting for the service's answer, so a refusal or a
 * timeout is noticed only later, in the reply handler.
 */
#include "VHNotifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QStringList>
#include <QVariantMap>

Q_LOGGING_CATEGORY(vhNotifierLog, "kelva.notify")

namespace {

class VHDBusNotifier final : public VHNotifier
{
public:
    using VHNotifier::VHNotifier;

    void notify(const QString &title, const QString &text) override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            logNotice(title, text, QStringLiteral("no session bus"));
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        // The types must match the service's signature, hence the explicit uint and int. Id 0 asks
        // for a new notice instead of replacing one, and -1 leaves the display time to the server.
        call << QCoreApplication::applicationName() << uint(0) << QString() << title << text << QStringList()
             << QVariantMap() << int(-1);
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
        // Title and text are captured by value because notify has returned by the time the reply
        // comes.
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [title, text](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isError())
                logNotice(title, text, reply.error().message());
        });
    }

private:
    static void logNotice(const QString &title, const QString &text, const QString &why)
    {
        qCInfo(vhNotifierLog).noquote() << title + QStringLiteral(": ") + text << "(not shown:" << why << ")";
    }
};

} // namespace

std::unique_ptr<VHNotifier> VHNotifier::createSystemNotifier(QObject *parent)
{
    return std::make_unique<VHDBusNotifier>(parent);
}
