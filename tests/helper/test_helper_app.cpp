// The helper's life cycle in process: session switches, quit refusal, backups.
#include "support/HelperAppSupport.h"
#include "support/HelperFakes.h"

#include "Defaults.h"
#include "TestEnvironment.h"
#include "VHFakeActiveWindowMonitor.h"
#include "VHFakeIdleTimeSource.h"
#include "VHFakeNotifier.h"
#include "VHFakeScreenLockMonitor.h"
#include "VHFakeSessionActivityMonitor.h"
#include "VHHelperBackup.h"
#include "VHHelperLock.h"
#include "VHHelperService.h"
#include "VHKelvaHelperAppDelegate.h"
#include "VHPackagePaths.h"
#include "VHPasswordGenerator.h"
#include "VHPasswordGeneratorView.h"
#include "VHSettingsKeys.h"
#include "OtherUserProcess.h"

#include <QCborMap>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;

namespace {

class HelperAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        defaults = std::make_unique<Defaults>(freshFolder(QStringLiteral("defaults")) + QStringLiteral("/helper.conf"));
        store = std::make_unique<HelperStore>(freshFolder(QStringLiteral("store")));
        VHKelvaHelperAppDelegate::Services services(*defaults, *store->database);
        auto fakeSession = std::make_unique<VHFakeSessionActivityMonitor>();
        session = fakeSession.get();
        services.session = std::move(fakeSession);
        services.activeWindow = std::make_unique<VHFakeActiveWindowMonitor>();
        services.screenLock = std::make_unique<VHFakeScreenLockMonitor>();
        services.idleTime = std::make_unique<VHFakeIdleTimeSource>();
        auto fakeNotifier = std::make_unique<VHFakeNotifier>();
        notifier = fakeNotifier.get();
        services.notifier = std::move(fakeNotifier);
        socketPath = freshFolder(QStringLiteral("sock")) + QStringLiteral("/helper");
        services.socketPath = socketPath;
        services.http.port = freeTcpPort();
        services.http.bindRetryInterval = 100ms;
        services.iconCache = false;
        services.startPauseMs = 0;
        services.backup = [this](VHError *) {
            ++backups;
            return false;
        };
        port = services.http.port;
        delegate = std::make_unique<VHKelvaHelperAppDelegate>(std::move(services));
    }

    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<HelperStore> store;
    VHFakeSessionActivityMonitor *session = nullptr;
    VHFakeNotifier *notifier = nullptr;
    QString socketPath;
    std::unique_ptr<VHKelvaHelperAppDelegate> delegate;
    std::atomic<int> backups{0};
    quint16 port = 0;
};

// The tests that act as another user, which only root can.
using HelperAppTestAsRoot = HelperAppTest;

TEST_F(HelperAppTest, SessionSwitchesStopAndRestartTheServer)
{
    ASSERT_TRUE(delegate->start());
    ASSERT_EQ(delegate->httpServer().waitForListening(5s), port);
    EXPECT_TRUE(RawClient::post(port, {{QStringLiteral("protocolVersion"), 2}}).answered);

    session->switchTo(false);
    EXPECT_EQ(listenersOnPort(port), 0);
    EXPECT_EQ(RawClient::connectTo(port), -1);
    session->switchTo(true);
    ASSERT_EQ(delegate->httpServer().waitForListening(5s), port);
    const int filesAfterOneCycle = openFileCount();

    for (int cycle = 0; cycle < 50; ++cycle) {
        session->switchTo(false);
        session->switchTo(true);
    }
    ASSERT_EQ(delegate->httpServer().waitForListening(5s), port);
    EXPECT_EQ(listenersOnPort(port), 1);
    EXPECT_EQ(openFileCount(), filesAfterOneCycle);
    EXPECT_TRUE(RawClient::post(port, {{QStringLiteral("protocolVersion"), 2}}).answered);
}

// Another account listening on the port first: the user hears who, in plain
// words, on the desktop and in Kelva (also when Kelva connects later), and the
// helper serves once the port is free.
TEST_F(HelperAppTestAsRoot, AnotherAccountHoldingThePortIsToldToTheUser)
{
    const QString unavailable = OtherUserProcess::unavailableReason();
    if (!unavailable.isEmpty())
        GTEST_SKIP() << unavailable.toStdString();
    OtherUserProcess squatter;
    ASSERT_TRUE(squatter.start(OtherUserProcess::listenOnLoopback(port)));
    ASSERT_EQ(squatter.result(), 'L');
    ASSERT_TRUE(delegate->start());
    FakeMainProgram early(socketPath);
    ASSERT_TRUE(early.isConnected());

    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !notifier->notices.isEmpty(); }));
    EXPECT_EQ(notifier->notices.size(), 1);
    EXPECT_EQ(notifier->notices.first().first, QStringLiteral("Browser extension blocked"));
    EXPECT_TRUE(notifier->notices.first().second.contains(QStringLiteral("Another account on this computer (\"nobody\")")))
        << notifier->notices.first().second.toStdString();
    EXPECT_FALSE(delegate->httpServer().isRunning());
    ASSERT_TRUE(early.waitForMessages(1));
    EXPECT_EQ(early.messages().constLast().op, QStringLiteral("doReportPortHeld"));
    EXPECT_EQ(early.messages().constLast().args, QCborArray {QStringLiteral("nobody")});
    FakeMainProgram late(socketPath);
    ASSERT_TRUE(late.waitForMessages(1));
    EXPECT_EQ(late.messages().constLast().args, QCborArray {QStringLiteral("nobody")});

    squatter.finish();
    ASSERT_EQ(delegate->httpServer().waitForListening(5s), port);
    ASSERT_TRUE(late.waitForMessages(2));
    EXPECT_EQ(late.messages().constLast().args, QCborArray {QString()});
    EXPECT_EQ(notifier->notices.size(), 1);
}

TEST_F(HelperAppTest, OrdinaryQuitIsRefusedButTerminationEnds)
{
    ASSERT_TRUE(delegate->start());
    bool survivedQuit = false;
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QTimer::singleShot(200, [&] {
        survivedQuit = true;
        delegate->terminate(SIGTERM);
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(survivedQuit);
    EXPECT_FALSE(delegate->service().isListening());
    EXPECT_EQ(listenersOnPort(port), 0);
}

TEST_F(HelperAppTest, UnconfiguredHelperWaitsForTheMainProgram)
{
    ASSERT_TRUE(delegate->start());
    EXPECT_TRUE(delegate->service().isListening());
    EXPECT_EQ(delegate->httpServer().waitForListening(5s), port);
    // No storage in the defaults: the store is left alone and no backup is tried.
    EXPECT_EQ(store->database->state(), VHDatabaseStateNone);
    EXPECT_EQ(backups.load(), 0);
    EXPECT_EQ(delegate->lock().lockState(), VHHelperLockState::Hardlocked);
}

// A helper that was configured before: its store gets the stored location, and
// the backup made at start-up is not skipped for want of it.
TEST_F(HelperAppTest, ConfiguredHelperBacksUpRightAway)
{
    const QString folder = freshFolder(QStringLiteral("configured"));
    ASSERT_EQ(createDatabase(folder, QStringLiteral("pw"), {}).size(), 0);
    store->database->changeStorageType(VHDatabaseStorageTypeUndefined, QString(), {});
    defaults->setValue(QStringLiteral("StorageType"), qint64(VHDatabaseStorageTypeDropbox));
    defaults->setValue(QStringLiteral("StorageURL"), folder);
    defaults->setValue(QStringLiteral("AutomaticBackups"), true);

    ASSERT_TRUE(delegate->start());
    EXPECT_EQ(store->database->storageType(), VHDatabaseStorageTypeDropbox);
    EXPECT_EQ(store->database->storageURL(), folder);
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return backups.load() == 1; }, 5000));
    EXPECT_TRUE(store->waitForState(VHDatabaseStateLocked));
}

// The generator is built into both programs: the helper's starts from the
// window's settings, not from zero weights that give no password at all.
// The helper may look at its stored location before a database is there: on a
// first run after an earlier one, or when the main program makes a new database
// where its old one was deleted. Once the main program has made it there, names
// the location again and links the password, the browser is served; a key file
// that is damaged is still an error, and nothing is served.
TEST_F(HelperAppTest, DatabaseMadeAfterTheHelperLookedIsServed)
{
    const QString password = QStringLiteral("correct horse");
    const QString folder = freshFolder(QStringLiteral("not-yet"));
    store->database->changeStorageType(VHDatabaseStorageTypeUndefined, QString(), {});
    defaults->setValue(VHSettingsKeys::StorageType, qint64(VHDatabaseStorageTypeDropbox));
    defaults->setValue(VHSettingsKeys::StorageURL, folder);
    ASSERT_TRUE(delegate->start());
    ASSERT_TRUE(store->waitForState(VHDatabaseStateDeleted));

    ASSERT_EQ(createDatabase(folder, password, {QStringLiteral("https://harbourbank.example/login")}).size(), 1);
    FakeMainProgram main(socketPath);
    ASSERT_TRUE(main.isConnected());
    const QCborMap storage{{VHSettingsKeys::StorageType, qint64(VHDatabaseStorageTypeDropbox)},
                           {VHSettingsKeys::StorageURL, folder}};
    ASSERT_TRUE(main.send(QStringLiteral("doChangeConfiguration"), {storage}));
    // Named again, the location is looked at again: the lock screen, not an error.
    ASSERT_TRUE(store->waitForState(VHDatabaseStateLocked));
    ASSERT_TRUE(main.send(QStringLiteral("doLogin"), {password}));
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return delegate->lock().lockState() == VHHelperLockState::Unlocked; }));
    ASSERT_EQ(delegate->httpServer().waitForListening(5s), port);
    const HttpReply reply = RawClient::post(port, {{QStringLiteral("command"), QStringLiteral("getItemsForURL")},
                                                   {QStringLiteral("protocolVersion"), 2},
                                                   {QStringLiteral("url"), QStringLiteral("https://harbourbank.example/login")}});
    ASSERT_TRUE(reply.answered);
    const QJsonArray items = reply.json().value(QStringLiteral("items")).toArray();
    ASSERT_EQ(items.size(), 1) << reply.body.toStdString();
    EXPECT_EQ(items.first()[QStringLiteral("data")][QStringLiteral("fields")][QStringLiteral("username")].toString(),
              QStringLiteral("user0"));

    // Deleted under the helper, it locks; a new one with a damaged key file is
    // reported as an error and the link's password unlocks nothing.
    const QString package = store->database->packageLocation();
    ASSERT_TRUE(QDir(package).removeRecursively());
    ASSERT_TRUE(store->waitForState(VHDatabaseStateDeleted));
    EXPECT_TRUE(TestEnvironment::waitUntil(
        [&] { return delegate->lock().lockState() == VHHelperLockState::Hardlocked; }));
    main.settle(200);
    EXPECT_EQ(main.count(QStringLiteral("doLogout")), 0); // the main program sees the deletion itself
    const QString config = VHPackagePaths::configFile(package);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(config).path()));
    QFile damaged(config);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a key file");
    damaged.close();
    ASSERT_TRUE(main.send(QStringLiteral("doChangeConfiguration"), {storage}));
    ASSERT_TRUE(store->waitForState(VHDatabaseStateError));
    EXPECT_EQ(store->database->lastError().code, VHDatabase::KeyFileDamaged);
    ASSERT_TRUE(main.send(QStringLiteral("doLogin"), {password}));
    main.settle();
    EXPECT_EQ(store->database->state(), VHDatabaseStateError);
    EXPECT_EQ(delegate->lock().lockState(), VHHelperLockState::Hardlocked);
}

TEST(HelperDefaults, GeneratorStartsFromTheWindowsSettings)
{
    Defaults defaults(freshFolder(QStringLiteral("generator-defaults")) + QStringLiteral("/helper.conf"));
    VHKelvaHelperAppDelegate::registerDefaults(defaults);
    const QVariantMap shared = VHPasswordGeneratorView::registeredDefaults();
    ASSERT_FALSE(shared.isEmpty());
    for (auto it = shared.cbegin(); it != shared.cend(); ++it)
        EXPECT_EQ(defaults.integerValue(it.key()), it.value().toLongLong()) << it.key().toStdString();

    VHPasswordGeneratorView view(defaults);
    EXPECT_EQ(view.generator()->digitsWeight(), 5);
    QSignalSpy generated(&view, &VHPasswordGeneratorView::passwordGenerated);
    auto *slider = view.findChild<QSlider *>(QStringLiteral("generatorLengthSlider"));
    ASSERT_TRUE(slider);
    slider->setValue(20);
    ASSERT_EQ(generated.count(), 1);
    EXPECT_EQ(generated.first().first().toString().size(), 20);
}

// The backup tick, on its own.
class HelperBackupTest : public ::testing::Test
{
protected:
    HelperBackupTest()
        : defaults(freshFolder(QStringLiteral("defaults")) + QStringLiteral("/helper.conf"))
        , store(freshFolder(QStringLiteral("store")))
    {
    }

    Defaults defaults;
    HelperStore store; // a chosen-folder storage: the type is set
    VHFakeNotifier notifier;
};

TEST_F(HelperBackupTest, BackupsOnlyWhenAskedForAndReportsFailures)
{
    std::atomic<int> calls{0};
    VHHelperBackup backup(defaults, *store.database, notifier, [&](VHError *error) {
        ++calls;
        *error = VHError::posix(ENOSPC, QStringLiteral("No space left on device"));
        return false;
    });
    // "AutomaticBackups" is not registered: unset means never.
    backup.start();
    backup.backupTimer();
    EXPECT_EQ(calls.load(), 0);

    defaults.setValue(QStringLiteral("AutomaticBackups"), true);
    QString reported;
    QObject::connect(&backup, &VHHelperBackup::backupFinished, [&](bool, const QString &error) { reported = error; });
    backup.start(); // ticks once right away
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !reported.isEmpty(); }));
    EXPECT_EQ(calls.load(), 1);
    ASSERT_EQ(notifier.notices.size(), 1);
    EXPECT_EQ(notifier.notices.at(0).first, QStringLiteral("Kelva"));
    EXPECT_EQ(notifier.notices.at(0).second, QStringLiteral("Can't backup database: No space left on device"));
}

TEST_F(HelperBackupTest, TickWhilePassRunsIsSkipped)
{
    defaults.setValue(QStringLiteral("AutomaticBackups"), true);
    std::atomic<bool> release{false};
    std::atomic<int> calls{0};
    VHHelperBackup backup(defaults, *store.database, notifier, [&](VHError *) {
        ++calls;
        while (!release.load())
            std::this_thread::sleep_for(5ms);
        return true;
    }, 20);
    backup.start();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return calls.load() == 1; }));
    TestEnvironment::waitUntil([] { return false; }, 150); // several ticks pass
    EXPECT_EQ(calls.load(), 1);
    release.store(true);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return calls.load() >= 2; }));
    backup.stop();
    EXPECT_TRUE(notifier.notices.isEmpty());
}

} // namespace
