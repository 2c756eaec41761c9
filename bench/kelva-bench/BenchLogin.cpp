// kelva-bench login: plays the main program's end of the link with KelvaHelper.
#include "BenchCommands.h"

#include "VHIpcConnection.h"
#include "VHIpcServer.h"
#include "VHLinkOperations.h"
#include "VHSettingsKeys.h"

#include <QCborMap>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

const QString helperService = QStringLiteral("Q7XK2MMM4R.com.varnhollow.KelvaHelper");

// The helper may still be starting: try until the deadline.
std::unique_ptr<VHIpcConnection> connectToHelper(const QString &socket, const QDeadlineTimer &deadline)
{
    // The deadline is tested after an attempt, so at least one is made even with a timeout of 0.
    // Null means that time ran out.
    for (;;) {
        if (VHIpcConnection *connection = VHIpcConnection::connectTo(socket, 500))
            return std::unique_ptr<VHIpcConnection>(connection);
        if (deadline.hasExpired())
            return nullptr;
        QThread::msleep(100);
    }
}

} // namespace

int runLogin(const BenchArguments &arguments)
{
    const QString password = arguments.value(QStringLiteral("password"));
    const QString folder = arguments.value(QStringLiteral("folder"));
    const qint64 timeoutSeconds = arguments.number(QStringLiteral("timeout"), 20);
    // One deadline covers both connecting and unlocking: with the default 20 s, a connection that
    // takes 5 s leaves 15 s for the unlock.
    const QDeadlineTimer deadline(timeoutSeconds * 1000);

    const QString socket = VHIpcServer::socketPath(helperService);
    std::unique_ptr<VHIpcConnection> connection = connectToHelper(socket, deadline);
    if (!connection)
        return failWith(QStringLiteral("no helper answers on %1").arg(socket));

    QEventLoop loop;
    // Stays -1 until a handler decides: 0 for unlocked, 1 for a failure whose text is in failure.
    int result = -1;
    QString failure;
    // Both handlers are connected before anything is sent, so no answer can arrive unheard. Other
    // operations are ignored and the wait goes on.
    QObject::connect(connection.get(), &VHIpcConnection::messageReceived, &loop, [&](const VHIpcMessage &message) {
        if (message.op != VHLinkOperations::Login)
            return;
        if (message.args.size() == 1 && message.args.at(0).toString() == password) {
            result = 0;
        } else {
            result = 1;
            failure = QStringLiteral("the helper is unlocked with another password");
        }
        loop.quit();
    });
    QObject::connect(connection.get(), &VHIpcConnection::closed, &loop, [&] {
        result = 1;
        failure = QStringLiteral("the helper closed the connection");
        loop.quit();
    });

    if (!folder.isEmpty()) {
        QCborMap configuration;
        configuration.insert(VHSettingsKeys::StorageType, 3);
        // Made absolute because the helper is another process, whose working directory may differ
        // from this one's.
        configuration.insert(VHSettingsKeys::StorageURL, QDir(folder).absolutePath());
        connection->send(VHLinkOperations::ChangeConfiguration, {configuration});
    }
    connection->send(VHLinkOperations::Login, {password});
    // An unlocked helper answers this one; a locked one answers when it unlocks.
    connection->send(VHLinkOperations::SendLoginIfNeeded);

    // Waits only for what connecting left of the deadline, while the message names the whole
    // timeout.
    QTimer::singleShot(std::max<qint64>(0, deadline.remainingTime()), &loop, [&] {
        result = 1;
        failure = QStringLiteral("the helper did not unlock within %1 s").arg(timeoutSeconds);
        loop.quit();
    });
    // A quit() before exec() has no effect, so the loop must not be entered once a handler has
    // already set the result.
    if (result < 0)
        loop.exec();
    if (result != 0)
        return failWith(failure);
    printLine(QJsonDocument(QJsonObject{{QStringLiteral("unlocked"), true}}).toJson(QJsonDocument::Compact));
    return 0;
}
