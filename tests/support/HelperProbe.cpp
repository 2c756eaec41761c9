/*
 * Connects as a main program would, asks for the login and takes the password from the doLogin
 * reply.
 */
#include "HelperProbe.h"

#include "TestEnvironment.h"
#include "VHIpcConnection.h"

#include <memory>

QString HelperProbe::passwordGiven(const QString &socket)
{
    std::unique_ptr<VHIpcConnection> probe(VHIpcConnection::connectTo(socket, 1000));
    if (!probe)
        return {};
    QString given;
    QObject::connect(probe.get(), &VHIpcConnection::messageReceived, [&](const VHIpcMessage &message) {
        if (message.op == u"doLogin" && message.args.size() == 1)
            given = message.args.at(0).toString();
    });
    probe->send(QStringLiteral("doSendLoginIfNeeded"));
    // The handler runs while this wait processes events; without a reply the result stays empty
    // after 300 ms.
    TestEnvironment::waitUntil([&] { return !given.isEmpty(); }, 300);
    return given;
}
