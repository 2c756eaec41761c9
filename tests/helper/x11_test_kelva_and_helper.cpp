// The real Kelva and the real KelvaHelper, run as their user runs them, on a real
// X server: Kelva starts its helper, signing in to Kelva's window unlocks the
// helper too (it then serves the login to a browser extension), and Ctrl+Q
// stops the helper when the user chose that it stops with Kelva.
#include "support/HelperAppSupport.h"
#include "support/HelperFakes.h"
#include "support/XSession.h"

#include "Defaults.h"
#include "ProcessProbe.h"
#include "TestEnvironment.h"
#include "VHSettingsKeys.h"

#include <QJsonArray>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString password = QStringLiteral("correct horse");

QJsonObject command(const QString &name, const QJsonObject &arguments)
{
    QJsonObject object = arguments;
    object.insert(QStringLiteral("command"), name);
    object.insert(QStringLiteral("protocolVersion"), 2);
    return object;
}

} // namespace

TEST(KelvaAndHelper, SigningInToKelvaUnlocksItsHelperAndCtrlQStopsItWhenChosen)
{
    // The programs' logs, printed when the test fails, give the time of each line.
    qputenv("QT_MESSAGE_PATTERN", "%{time process} %{category}: %{message}");
    HelperProcess home; // the user's home, runtime folder and extension port; Kelva starts the helper
    home.onDisplay = true;
    home.prepare(QStringLiteral("kelva-and-helper"));
    const QString folder = home.root + QStringLiteral("/sync");
    const QStringList uuids = createDatabase(folder, password, {QStringLiteral("https://www.bank.com/")});
    ASSERT_EQ(uuids.size(), 1);
    {
        Defaults kelvaSettings(home.root + QStringLiteral("/home/.config/kelva/Kelva.conf"));
        kelvaSettings.setValue(VHSettingsKeys::StorageType, 3); // a folder the user chose
        kelvaSettings.setValue(VHSettingsKeys::StorageURL, folder);
        // "Stop KelvaHelper when Kelva quits"
        kelvaSettings.setValue(VHSettingsKeys::EnableKelvaHelper, false);
        // The X server's idle time is real and long after a run of tests: no
        // auto-lock under the test's keys. Auto-lock is tested on its own.
        kelvaSettings.setValue(VHSettingsKeys::AutoLockEnabled, false);
        kelvaSettings.sync();
    }

    QProcess kelva;
    QByteArray log;
    kelva.setProcessEnvironment(home.environment());
    kelva.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&kelva, &QProcess::readyRead, &kelva, [&] { log += kelva.readAll(); });
    const QString program = TestEnvironment::binary(QStringLiteral("Kelva"));
    ASSERT_FALSE(program.isEmpty());
    kelva.start(program, {});
    ASSERT_TRUE(kelva.waitForStarted(10000));
    qint64 helper = -1;
    const auto cleanUp = qScopeGuard([&] {
        if (kelva.state() != QProcess::NotRunning) {
            kelva.kill();
            kelva.waitForFinished();
        }
        if (helper > 0 && ProcessProbe::isRunning(helper))
            ::kill(static_cast<pid_t>(helper), SIGKILL);
    });
    const auto logs = [&] {
        log += kelva.readAll();
        return log.toStdString();
    };

    // A sanitizer build takes its time to start on a loaded machine.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return (helper = ProcessProbe::socketPeer(home.socketPath())) > 0; }, 60000))
        << logs();
    XSession x;
    xcb_window_t kelvaWindow = XCB_WINDOW_NONE;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return x.name(kelvaWindow = x.focus()) == "Kelva"; }, 60000))
        << logs();
    x.type(password);
    x.key(XSession::KeyReturn);

    const QJsonObject forBank
        = command(QStringLiteral("getItemsForURL"), {{QStringLiteral("url"), QStringLiteral("https://www.bank.com/x")}});
    QJsonArray items;
    EXPECT_TRUE(TestEnvironment::waitUntil(
        [&] { return (items = RawClient::post(home.port, forBank).json().value(QStringLiteral("items")).toArray()).size() == 1; },
        60000))
        << "the helper serves nothing after Kelva was unlocked\n" << logs();
    if (!items.isEmpty())
        EXPECT_EQ(items.at(0).toObject().value(QStringLiteral("uuid")).toString(), uuids.at(0));
    const HttpReply byUuid
        = RawClient::post(home.port, command(QStringLiteral("getItemByUuid"), {{QStringLiteral("uuid"), uuids.at(0)}}));
    EXPECT_EQ(byUuid.json().value(QStringLiteral("item")).toObject().value(QStringLiteral("uuid")).toString(), uuids.at(0))
        << byUuid.body.toStdString();

    // A look-up that reached the helper before Kelva's sign-in unlocked it
    // showed the helper's sign-in window, which has the keyboard until the
    // answer takes it away again. It has the same X title as Kelva's window.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return x.focus() == kelvaWindow; }, 30000))
        << "the keyboard did not come back to Kelva's window\n" << logs();
    x.key('q', true);
    ASSERT_TRUE(kelva.waitForFinished(60000)) << "Kelva did not quit on Ctrl+Q\n" << logs();
    EXPECT_EQ(kelva.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kelva.exitCode(), 0) << logs();
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !ProcessProbe::isRunning(helper); }, 30000))
        << "the helper still runs after Kelva quit\n" << logs();
}
