// The helper's end of the link, against a fake main program over the real socket.
#include "support/HelperAppSupport.h"

#include "Defaults.h"
#include "TestEnvironment.h"
#include "VHFakeIdleTimeSource.h"
#include "VHFakeNotifier.h"
#include "VHFakeScreenLockMonitor.h"
#include "VHHelperLock.h"
#include "VHHelperService.h"
#include "VHIpcCodec.h"
#include "VHKelvaHelperAppDelegate.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Runs VHHelperService on a local socket, with a VHHelperLock and a database behind it, and drives
// it through FakeMainProgram peers that send operations and collect what comes back. A received
// doLogin reaches the lock and the store, and the resulting login or logout is announced through
// the link set with setLink(), which is the service itself. Lock and service thus refer to each
// other, so the link is set once the service has started and cleared before it goes. Work finishes
// asynchronously, hence the waits before most checks.
const QString password = QStringLiteral("correct horse");

class HelperLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = freshFolder(QStringLiteral("link"));
        ASSERT_EQ(createDatabase(folder, password, {QStringLiteral("https://bank.com/")}).size(), 1);
        store = std::make_unique<HelperStore>(folder);
        store->database->updateCache();
        // The tests start hard-locked, with a store that has read its database but holds no
        // password; the lock is built only once that state is reached.
        ASSERT_TRUE(store->waitForState(VHDatabaseStateLocked));
        defaults = std::make_unique<Defaults>(freshFolder(QStringLiteral("defaults")) + QStringLiteral("/helper.conf"));
        VHKelvaHelperAppDelegate::registerDefaults(*defaults);
        lock = std::make_unique<VHHelperLock>(
            VHHelperLock::Services{*store->database, *defaults, idle, notifier, &screenLock, 1000});
        VHHelperConfiguration::Effects effects;
        // Only counts. A pushed storage setting therefore does not move the store used by these
        // tests.
        effects.storageChanged = [this](VHDatabaseStorageType, const QString &) { ++storageChanges; };
        service = std::make_unique<VHHelperService>(
            VHHelperService::Services{*store->database, *lock, *defaults, effects});
        socket = freshFolder(QStringLiteral("sock")) + QStringLiteral("/helper");
        ASSERT_TRUE(service->start(socket));
        lock->setLink(service.get());
    }

    // The lock outlives the service here, so its link is cleared first; otherwise it would keep a
    // pointer to a destroyed object. The null check matters because this also runs when an
    // assertion in SetUp failed before the lock was made.
    void TearDown() override
    {
        if (lock)
            lock->setLink(nullptr);
        service.reset();
    }

    QString folder;
    QString socket;
    std::unique_ptr<HelperStore> store;
    std::unique_ptr<Defaults> defaults;
    VHFakeIdleTimeSource idle;
    VHFakeNotifier notifier;
    VHFakeScreenLockMonitor screenLock;
    // Members are destroyed in reverse order, so the lock goes before the fakes, the defaults and
    // the store it was built on.
    std::unique_ptr<VHHelperLock> lock;
    std::unique_ptr<VHHelperService> service;
    std::atomic<int> storageChanges{0};
};

TEST_F(HelperLinkTest, LoginExchangeEndsAfterOneAnswer)
{
    FakeMainProgram main(socket);
    ASSERT_TRUE(main.isConnected());

    // Hard-locked: the store checks the password, then the helper answers once.
    main.send(QStringLiteral("doLogin"), {password});
    ASSERT_TRUE(main.waitForMessages(1));
    EXPECT_EQ(main.messages().at(0).op, QStringLiteral("doLogin"));
    // The answer repeats the password, so it looks just like a login request to the receiver. The
    // exchange ends only because a side that is already unlocked stays quiet.
    EXPECT_EQ(main.messages().at(0).args, QCborArray({password}));
    EXPECT_EQ(lock->lockState(), VHHelperLockState::Unlocked);

    // The main program's own doLogin with the same password finds nothing to do.
    main.send(QStringLiteral("doLogin"), {password});
    // A message that must not come can only be ruled out by giving it time to arrive before
    // counting.
    main.settle();
    EXPECT_EQ(main.messages().size(), 1);

    main.send(QStringLiteral("doLogout"));
    ASSERT_TRUE(main.waitForMessages(2));
    EXPECT_EQ(main.messages().at(1).op, QStringLiteral("doLogout"));
    EXPECT_EQ(lock->lockState(), VHHelperLockState::Softlocked);

    // Soft-locked: a wrong password is ignored, the right one unlocks and is answered.
    main.send(QStringLiteral("doLogin"), {QStringLiteral("wrong")});
    main.send(QStringLiteral("doLogin"), {password});
    // Both logins are sent back to back, yet just one answer is expected: the third message
    // overall belongs to the right password.
    ASSERT_TRUE(main.waitForMessages(3));
    EXPECT_EQ(main.messages().at(2).op, QStringLiteral("doLogin"));
    main.settle();
    EXPECT_EQ(main.messages().size(), 3);
}

TEST_F(HelperLinkTest, PasswordGoesOnlyToTheAskerOrTheNewestConnection)
{
    FakeMainProgram older(socket);
    FakeMainProgram newer(socket);
    // Both connections must be registered before anything is sent, or "newest" would not yet mean
    // the second one.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return service->connectionCount() == 2; }));

    older.send(QStringLiteral("doSendLoginIfNeeded"));
    older.settle(300);
    EXPECT_TRUE(older.messages().isEmpty()); // locked: nothing to send

    older.send(QStringLiteral("doLogin"), {password});
    // Although the older peer sent the password, the unlock is announced as the helper's own
    // message and not as a reply to the sender.
    ASSERT_TRUE(newer.waitForMessages(1)); // the helper's own doLogin goes to the newest
    EXPECT_EQ(newer.messages().at(0).op, QStringLiteral("doLogin"));
    EXPECT_TRUE(older.messages().isEmpty());

    older.send(QStringLiteral("doSendLoginIfNeeded"));
    ASSERT_TRUE(older.waitForMessages(1));
    // This one is a reply to a request, so it goes back to the peer that asked, and the newer
    // peer's count stays at 1.
    EXPECT_EQ(older.messages().at(0).args, QCborArray({password}));
    newer.settle(300);
    EXPECT_EQ(newer.messages().size(), 1);

    screenLock.lockNow();
    ASSERT_TRUE(newer.waitForMessages(2));
    EXPECT_EQ(newer.messages().at(1).op, QStringLiteral("doLogout"));
    EXPECT_EQ(older.messages().size(), 1);
}

TEST_F(HelperLinkTest, OwnMessagesFallBackToTheNewestOpenConnection)
{
    FakeMainProgram older(socket);
    auto newer = std::make_unique<FakeMainProgram>(socket);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return service->connectionCount() == 2; }));
    newer.reset();
    // Waits until the service has noticed the disconnect; before that, the logout could still be
    // directed at the closed connection.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return service->connectionCount() == 1; }));
    screenLock.lockNow();
    ASSERT_TRUE(older.waitForMessages(1));
    EXPECT_EQ(older.messages().at(0).op, QStringLiteral("doLogout"));
}

TEST_F(HelperLinkTest, MalformedMessagesCloseOnlyTheirConnection)
{
    FakeMainProgram bystander(socket);
    ASSERT_TRUE(bystander.isConnected());

    // A frame is a four-byte big-endian length followed by the payload. This one reads 00 00 00 03
    // ff ff ff: the length is right, but 0xff is CBOR's break code and cannot start an item.
    QByteArray notCbor(4, '\0');
    qToBigEndian<quint32>(3, notCbor.data());
    notCbor += "\xff\xff\xff";
    // Just a header announcing one byte more than the limit. No payload follows, so the connection
    // has to be closed on the length alone.
    QByteArray oversized(4, '\0');
    qToBigEndian<quint32>(VHIpcCodec::MaxFrameSize + 1, oversized.data());
    // The remaining frames decode properly but carry the wrong arguments: a number as password,
    // one argument too many, or text where a map belongs.
    const QList<QByteArray> frames = {
        notCbor,
        oversized,
        VHIpcCodec::encode({QStringLiteral("doLogin"), {42}}),
        VHIpcCodec::encode({QStringLiteral("doLogin"), {password, password}}),
        VHIpcCodec::encode({QStringLiteral("doLogout"), {QStringLiteral("x")}}),
        VHIpcCodec::encode({QStringLiteral("doChangeConfiguration"), {QStringLiteral("not a map")}}),
        VHIpcCodec::encode({QStringLiteral("doSendLoginIfNeeded"), {1}}),
    };
    for (const QByteArray &frame : frames) {
        SCOPED_TRACE(frame.toHex().left(40).toStdString());
        // Each frame needs its own peer, because the previous one has been closed.
        FakeMainProgram peer(socket);
        ASSERT_TRUE(peer.isConnected());
        peer.sendRaw(frame);
        EXPECT_TRUE(peer.waitUntilClosed());
    }
    // One of the refused logins did contain the right password, twice; it must not have reached
    // the lock or the store.
    EXPECT_EQ(lock->lockState(), VHHelperLockState::Hardlocked);
    EXPECT_TRUE(store->database->getPassword().isNull());

    bystander.send(QStringLiteral("doGetVersion"));
    ASSERT_TRUE(bystander.waitForMessages(1));
    EXPECT_EQ(bystander.messages().at(0).op, QStringLiteral("doGetVersion"));
    EXPECT_EQ(bystander.messages().at(0).args, QCborArray({VHHelperService::versionPlaceholder()}));
    EXPECT_EQ(VHHelperService::versionPlaceholder().size(), 10);

    // Unknown operations are no fault of the frame: the connection stays.
    bystander.send(QStringLiteral("doSomethingNew"), {1, 2});
    bystander.send(QStringLiteral("doGetVersion"));
    // The count includes the earlier version reply, so the second message is the answer to the
    // request sent after the unknown operation.
    ASSERT_TRUE(bystander.waitForMessages(2));
}

TEST_F(HelperLinkTest, ConfigurationArrivesThroughTheLink)
{
    FakeMainProgram main(socket);
    QCborMap configuration;
    configuration.insert(QStringLiteral("StorageType"), 3);
    configuration.insert(QStringLiteral("StorageURL"), folder);
    configuration.insert(QStringLiteral("AutoLockTimeout"), 9);
    main.send(QStringLiteral("doChangeConfiguration"), {configuration});
    // Waits on the stored value instead of a reply; the checks below rely on the storage keys from
    // the same map having been handled by then.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return defaults->integerValue(QStringLiteral("AutoLockTimeout")) == 9; }));
    EXPECT_EQ(storageChanges.load(), 1);
    EXPECT_EQ(defaults->stringValue(QStringLiteral("StorageURL")), folder);
}

TEST_F(HelperLinkTest, StopRemovesTheSocket)
{
    FakeMainProgram main(socket);
    ASSERT_TRUE(main.isConnected());
    // Same order as in TearDown, which runs afterwards all the same and destroys a service that
    // has already been stopped.
    lock->setLink(nullptr);
    service->stop();
    EXPECT_TRUE(main.waitUntilClosed());
    EXPECT_FALSE(QFile::exists(socket));
    EXPECT_FALSE(service->isListening());
}

} // namespace
