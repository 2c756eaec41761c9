// The helper's lock: what moves it, and what it tells the main program.
#include "support/HelperAppSupport.h"

#include "Defaults.h"
#include "GenerousWait.h"
#include "TestEnvironment.h"
#include "VHFakeIdleTimeSource.h"
#include "VHFakeNotifier.h"
#include "VHFakeScreenLockMonitor.h"
#include "VHHelperLock.h"
#include "VHKelvaHelperAppDelegate.h"

#include <gtest/gtest.h>

namespace {

const QString password = QStringLiteral("correct horse");

class HelperLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = freshFolder(QStringLiteral("lock"));
        ASSERT_EQ(createDatabase(folder, password, {QStringLiteral("https://bank.com/")}).size(), 1);
        store = std::make_unique<HelperStore>(folder);
        store->database->updateCache();
        ASSERT_TRUE(store->waitForState(VHDatabaseStateLocked));
        defaults = std::make_unique<Defaults>(freshFolder(QStringLiteral("defaults")) + QStringLiteral("/helper.conf"));
        VHKelvaHelperAppDelegate::registerDefaults(*defaults);
        lock = std::make_unique<VHHelperLock>(
            VHHelperLock::Services{*store->database, *defaults, idle, notifier, &screenLock, 20});
        lock->setLink(&link);
    }

    bool waitForLockState(VHHelperLockState state, int timeoutMs = TestEnvironment::GenerousWaitMs)
    {
        return TestEnvironment::waitUntil([&] { return lock->lockState() == state; }, timeoutMs);
    }

    void unlockFromMainProgram()
    {
        lock->loginFromMainProgram(password);
        ASSERT_TRUE(waitForLockState(VHHelperLockState::Unlocked));
        ASSERT_TRUE(store->waitForState(VHDatabaseStateLoaded));
    }

    void serveEvents(int ms) { TestEnvironment::waitUntil([] { return false; }, ms); }

    QString folder;
    std::unique_ptr<HelperStore> store;
    std::unique_ptr<Defaults> defaults;
    VHFakeIdleTimeSource idle;
    VHFakeNotifier notifier;
    VHFakeScreenLockMonitor screenLock;
    CountingLink link;
    std::unique_ptr<VHHelperLock> lock;
};

TEST_F(HelperLockTest, MainProgramPasswordUnlocksOnlyAfterTheStoreCheckedIt)
{
    EXPECT_EQ(lock->lockState(), VHHelperLockState::Hardlocked);
    lock->loginFromMainProgram(QStringLiteral("wrong"));
    ASSERT_TRUE(store->waitForState(VHDatabaseStateWrongPassword));
    serveEvents(100);
    EXPECT_EQ(lock->lockState(), VHHelperLockState::Hardlocked);
    EXPECT_EQ(link.logins.load(), 0);

    unlockFromMainProgram();
    EXPECT_EQ(link.logins.load(), 1);
    EXPECT_EQ(link.logouts.load(), 0);
    EXPECT_TRUE(lock->isAutoLockTimerActive());

    // Already unlocked: nothing happens, nothing is sent.
    lock->loginFromMainProgram(password);
    serveEvents(200);
    EXPECT_EQ(link.logins.load(), 1);
}

TEST_F(HelperLockTest, SoftLockComparesWithTheHeldPassword)
{
    unlockFromMainProgram();
    lock->logout();
    EXPECT_EQ(lock->lockState(), VHHelperLockState::Softlocked);
    EXPECT_EQ(link.logouts.load(), 1);
    EXPECT_FALSE(lock->isAutoLockTimerActive());

    int shakes = 0;
    int accepted = 0;
    QObject::connect(lock.get(), &VHHelperLock::wrongPassword, [&] { ++shakes; });
    QObject::connect(lock.get(), &VHHelperLock::passwordAccepted, [&] { ++accepted; });

    // Wrong passwords change nothing and start no store pass.
    lock->loginFromMainProgram(QStringLiteral("wrong"));
    lock->login(QStringLiteral("also wrong"));
    EXPECT_EQ(shakes, 1);
    EXPECT_FALSE(store->database->busy());
    EXPECT_EQ(lock->lockState(), VHHelperLockState::Softlocked);

    lock->login(password);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(lock->lockState(), VHHelperLockState::Unlocked);
    EXPECT_EQ(link.logins.load(), 2);

    lock->logout();
    lock->loginFromMainProgram(password);
    EXPECT_EQ(lock->lockState(), VHHelperLockState::Unlocked);
    EXPECT_EQ(link.logins.load(), 3);
    EXPECT_EQ(store->database->state(), VHDatabaseStateLoaded);
}

// The store re-checks the password it holds when it retries after a read error,
// and reports itself unlocked again: a soft-locked helper must stay locked.
TEST_F(HelperLockTest, StoreRecheckingItsOwnPasswordDoesNotLiftASoftLock)
{
    unlockFromMainProgram();
    lock->logout();
    Q_EMIT store->database->stateChanged(VHDatabaseStateUnlocked);
    serveEvents(100);
    EXPECT_EQ(lock->lockState(), VHHelperLockState::Softlocked);
    EXPECT_EQ(link.logins.load(), 1);

    // Hard-locked, or soft-locked with a password just handed over, it follows the
    // store, once the store has read the records it will serve.
    lock->setLockState(VHHelperLockState::Hardlocked);
    Q_EMIT store->database->stateChanged(VHDatabaseStateUnlocked);
    Q_EMIT store->database->stateChanged(VHDatabaseStateLoading);
    serveEvents(100);
    EXPECT_EQ(lock->lockState(), VHHelperLockState::Hardlocked);
    Q_EMIT store->database->stateChanged(VHDatabaseStateLoaded);
    ASSERT_TRUE(waitForLockState(VHHelperLockState::Unlocked));

    // A read that fails after the password was accepted leaves it locked.
    lock->setLockState(VHHelperLockState::Hardlocked);
    Q_EMIT store->database->stateChanged(VHDatabaseStateUnlocked);
    Q_EMIT store->database->stateChanged(VHDatabaseStateError);
    Q_EMIT store->database->stateChanged(VHDatabaseStateLoaded);
    serveEvents(100);
    EXPECT_EQ(lock->lockState(), VHHelperLockState::Hardlocked);
}

TEST_F(HelperLockTest, IdleAutoLockSoftLocksWithoutTellingTheMainProgram)
{
    defaults->setValue(QStringLiteral("AutoLockTimeout"), 1);
    idle.setIdleMilliseconds(59 * 1000);
    unlockFromMainProgram();
    serveEvents(150);
    EXPECT_EQ(lock->lockState(), VHHelperLockState::Unlocked);

    idle.setIdleMilliseconds(60 * 1000);
    ASSERT_TRUE(waitForLockState(VHHelperLockState::Softlocked, 2000));
    EXPECT_EQ(link.logouts.load(), 0);
    EXPECT_FALSE(lock->isAutoLockTimerActive());

    // The flag is spent: the next lock is reported again.
    lock->login(password);
    lock->logout();
    EXPECT_EQ(link.logouts.load(), 1);
}

TEST_F(HelperLockTest, HugeAutoLockTimeoutNeverLocks)
{
    defaults->setValue(QStringLiteral("AutoLockTimeout"), qint64(1) << 62);
    idle.setIdleMilliseconds(qint64(30) * 24 * 3600 * 1000);
    unlockFromMainProgram();
    serveEvents(150);
    EXPECT_EQ(lock->lockState(), VHHelperLockState::Unlocked);
}

TEST_F(HelperLockTest, NoAutoLockWhenDisabledOrIdleTimeUnknown)
{
    defaults->setValue(QStringLiteral("AutoLockTimeout"), 0);
    defaults->setValue(QStringLiteral("AutoLockEnabled"), false);
    unlockFromMainProgram();
    serveEvents(150);
    EXPECT_EQ(lock->lockState(), VHHelperLockState::Unlocked);

    // Unknown is not "never idle": it is said, once, and decides nothing.
    defaults->setValue(QStringLiteral("AutoLockEnabled"), true);
    idle.setIdleMilliseconds(std::nullopt);
    Q_EMIT idle.unavailable(QStringLiteral("no screen saver service"));
    Q_EMIT idle.unavailable(QStringLiteral("no screen saver service"));
    serveEvents(150);
    EXPECT_EQ(lock->lockState(), VHHelperLockState::Unlocked);
    EXPECT_EQ(notifier.notices.size(), 1);

    // A source that never answers is reported too (its signal may have gone
    // out before anyone listened).
    notifier.notices.clear();
    lock.reset();
    lock = std::make_unique<VHHelperLock>(
        VHHelperLock::Services{*store->database, *defaults, idle, notifier, &screenLock, 5});
    lock->setLink(&link);
    lock->logout();
    lock->login(password);
    TestEnvironment::waitUntil([&] { return !notifier.notices.isEmpty(); }, TestEnvironment::GenerousWaitMs);
    EXPECT_EQ(notifier.notices.size(), 1);
    EXPECT_EQ(lock->lockState(), VHHelperLockState::Unlocked);

    // With timeout 0 the helper soft-locks within a tick of the unlock.
    idle.setIdleMilliseconds(0);
    ASSERT_TRUE(waitForLockState(VHHelperLockState::Softlocked, 2000));
}

TEST_F(HelperLockTest, ScreenLockSoftLocksAndIsReported)
{
    // Even hard-locked: then the main program's password must still get through.
    screenLock.lockNow();
    EXPECT_EQ(lock->lockState(), VHHelperLockState::Softlocked);
    EXPECT_EQ(link.logouts.load(), 1);
    EXPECT_TRUE(store->database->getPassword().isNull());
    lock->loginFromMainProgram(password);
    ASSERT_TRUE(waitForLockState(VHHelperLockState::Unlocked));

    screenLock.lockNow();
    EXPECT_EQ(lock->lockState(), VHHelperLockState::Softlocked);
    EXPECT_EQ(link.logouts.load(), 2);

    lock->login(password);
    defaults->setValue(QStringLiteral("LockWhenScreenSaverActivated"), false);
    screenLock.lockNow();
    EXPECT_EQ(lock->lockState(), VHHelperLockState::Unlocked);
}

TEST_F(HelperLockTest, StoreLosingItsPasswordHardLocksWithoutTellingTheMainProgram)
{
    // The main program reads the same config and locks by itself when it no
    // longer opens the database; told to, it would also lock after changing
    // the password itself.
    unlockFromMainProgram();
    store->database->setPassword(QString());
    ASSERT_TRUE(waitForLockState(VHHelperLockState::Hardlocked));
    EXPECT_EQ(link.logouts.load(), 0);
}

TEST_F(HelperLockTest, StorageChangeHardLocksQuietly)
{
    unlockFromMainProgram();
    lock->storageChanged();
    EXPECT_EQ(lock->lockState(), VHHelperLockState::Hardlocked);
    EXPECT_EQ(link.logouts.load(), 0);
}

TEST_F(HelperLockTest, MainProgramChangingThePasswordKeepsBothUnlocked)
{
    unlockFromMainProgram();
    // The main program changes the master password and sends the new one at once.
    HelperStore main(folder);
    main.database->updateCache();
    main.database->setPassword(password);
    ASSERT_TRUE(main.waitForState(VHDatabaseStateLoaded));
    const QString changed = QStringLiteral("battery staple");
    ASSERT_TRUE(main.database->changePassword(password, changed));
    lock->loginFromMainProgram(changed);

    // The helper reads the changed config and goes on with the new password,
    // without telling the main program to lock.
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] {
            return store->database->validatePassword(changed) && lock->lockState() == VHHelperLockState::Unlocked
                   && store->database->state() == VHDatabaseStateLoaded;
        },
        10000));
    EXPECT_EQ(link.logouts.load(), 0);

    // Changed again, and this time the helper reads the config before the
    // password arrives: it locks, still without telling the main program, and
    // the new password unlocks it.
    const QString again = QStringLiteral("horse battery");
    ASSERT_TRUE(main.database->changePassword(changed, again));
    ASSERT_TRUE(waitForLockState(VHHelperLockState::Hardlocked));
    lock->loginFromMainProgram(again);
    ASSERT_TRUE(waitForLockState(VHHelperLockState::Unlocked));
    EXPECT_TRUE(store->database->validatePassword(again));
    EXPECT_EQ(link.logouts.load(), 0);
}

TEST_F(HelperLockTest, EverySettingIsReportedEvenWhenUnchanged)
{
    lock->logout();
    lock->logout();
    EXPECT_EQ(link.logouts.load(), 2);
    int changes = 0;
    QObject::connect(lock.get(), &VHHelperLock::lockStateChanged, [&] { ++changes; });
    lock->setLockState(VHHelperLockState::Softlocked);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(link.logouts.load(), 3);
}

} // namespace
