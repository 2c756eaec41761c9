// Sign-in, lock and unlock against a real store and a fake helper.
#include "support/ShellFixture.h"
#include "GenerousWait.h"
#include "TestEnvironment.h"
#include "VHBroadcasterWindow.h"
#include "VHDetailView.h"
#include "VHDynamicTextField.h"
#include "VHLockView.h"
#include "VHSplitView.h"
#include "VHTiming.h"
#include "VHTransitionOverlay.h"

#include <QTest>

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

const QString password = QStringLiteral("correct horse battery");

struct Unlocked
{
    ShellFixture f;
    std::unique_ptr<VHWindow> window;

    Unlocked()
    {
        const QString folder = freshShellFolder(QStringLiteral("lock"));
        f.createDatabase(folder, password);
        f.useFolder(folder);
        window = f.makeWindow();
        window->showWindow();
        EXPECT_TRUE(f.unlock(*window, password));
    }
    int logouts() const { return f.fakeHelper->count(QStringLiteral("doLogout")); }
    bool settleLocked()
    {
        return TestEnvironment::waitUntil([&] { return window->isLocked() && !window->isAnimating(); });
    }
};

} // namespace

TEST(Lock, UnlockSendsThePasswordToTheHelperAndClearsTheField)
{
    Unlocked u;
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return u.f.fakeHelper->count(QStringLiteral("doLogin")) == 1; }));
    const VHIpcMessage login = u.f.fakeHelper->messages.at(u.f.fakeHelper->ops().indexOf(QStringLiteral("doLogin")));
    EXPECT_EQ(login.args.at(0).toString(), password);
    EXPECT_TRUE(lockPassword(*u.window)->text().isEmpty());
    EXPECT_TRUE(u.window->lockController()->isAutoLockTimerActive());
    EXPECT_TRUE(u.window->action(QStringLiteral("lockAction"))->isEnabled());
}

TEST(Lock, EachUserLockTellsTheHelperOnceAndAutoLockNever)
{
    Unlocked u;
    // From the menu.
    u.window->action(QStringLiteral("lockAction"))->trigger();
    ASSERT_TRUE(u.settleLocked());
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return u.logouts() == 1; }));
    EXPECT_TRUE(u.f.store->getPassword().isNull());
    EXPECT_FALSE(u.window->lockController()->isAutoLockTimerActive());
    EXPECT_FALSE(u.window->action(QStringLiteral("lockAction"))->isEnabled());

    // A screen lock while locked does nothing more.
    u.f.screenLock.lockNow();
    ASSERT_TRUE(u.f.unlock(*u.window, password));
    EXPECT_EQ(u.logouts(), 1);

    // Auto-lock after the idle time: locked, helper left logged in.
    u.f.idle.setIdleMilliseconds(5 * 60 * 1000);
    ASSERT_TRUE(u.settleLocked());
    TestEnvironment::waitUntil([] { return false; }, 200);
    EXPECT_EQ(u.logouts(), 1);
    EXPECT_FALSE(u.window->lockController()->dontSendLogout());

    // Screen lock: one logout.
    u.f.idle.setIdleMilliseconds(0);
    ASSERT_TRUE(u.f.unlock(*u.window, password));
    u.f.screenLock.lockNow();
    ASSERT_TRUE(u.settleLocked());
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return u.logouts() == 2; }));
    TestEnvironment::waitUntil([] { return false; }, 200);
    EXPECT_EQ(u.logouts(), 2);
}

TEST(Lock, AutoLockWaitsForABusyDetailPaneAndStillLeavesTheHelperLoggedIn)
{
    Unlocked u;
    u.window->detailView()->setBusy(true);
    u.f.idle.setIdleMilliseconds(10 * 60 * 1000);
    TestEnvironment::waitUntil([] { return false; }, 200);
    EXPECT_FALSE(u.window->isLocked());
    u.f.idle.setIdleMilliseconds(0);
    u.window->detailView()->setBusy(false);
    ASSERT_TRUE(u.settleLocked());
    TestEnvironment::waitUntil([] { return false; }, 200);
    EXPECT_EQ(u.logouts(), 0);
}

TEST(Lock, UnreadableIdleTimeIsReportedOnceAndNeverLocks)
{
    Unlocked u;
    u.f.defaults->setValue(QStringLiteral("AutoLockTimeout"), 0);
    u.f.idle.setIdleMilliseconds(std::nullopt);
    // The report comes after some ticks without an answer; more ticks pass after it.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !u.f.notifier.notices.isEmpty(); }, TestEnvironment::GenerousWaitMs));
    TestEnvironment::waitUntil([] { return false; }, 300);
    EXPECT_FALSE(u.window->isLocked());
    ASSERT_EQ(u.f.notifier.notices.size(), 1);
    EXPECT_TRUE(u.f.notifier.notices.first().second.contains(QStringLiteral("idle")));
}

TEST(Lock, ALockDuringTheUnlockAnimationLeavesNoOverlay)
{
    Unlocked u;
    u.window->action(QStringLiteral("lockAction"))->trigger();
    ASSERT_TRUE(u.settleLocked());
    // The unlock animation runs at its real length, so the lock surely comes during it.
    VHTiming::setScale(1.0);
    lockPassword(*u.window)->setText(password);
    u.window->login();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !u.window->isLocked(); }));
    VHTiming::setScale(0.01);
    EXPECT_TRUE(u.window->isAnimating());
    u.window->lockAnimation();
    ASSERT_TRUE(u.settleLocked());
    EXPECT_TRUE(TestEnvironment::waitUntil([&] {
        const auto overlays = u.window->window()->findChildren<VHTransitionOverlay *>();
        return std::none_of(overlays.begin(), overlays.end(), [](QWidget *w) { return w->isVisible(); });
    }));
    EXPECT_TRUE(u.window->lockView()->isVisible());
    EXPECT_FALSE(u.window->splitView()->isVisible());
}

TEST(Lock, LoginBackOffGrowsWithWrongPasswordsAndIsCancelledByUnlock)
{
    ShellFixture f;
    const QString folder = freshShellFolder(QStringLiteral("backoff"));
    f.createDatabase(folder, password);
    f.useFolder(folder);
    auto window = f.makeWindow();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return f.store->state() == VHDatabaseStateLocked; }));

    // Three wrong passwords each reach the store at once.
    for (int i = 1; i <= 3; ++i) {
        lockPassword(*window)->setText(QStringLiteral("wrong"));
        window->login();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window->lockController()->wrongPasswordCounter() == i; })) << i;
    }
    EXPECT_TRUE(window->lockView()->title().contains(QStringLiteral("password")));
    // The wrong text is selected, so the next try replaces it.
    EXPECT_EQ(lockPassword(*window)->selectionLength(), 5);
    // Typing brings the normal title back at once.
    lockPassword(*window)->setText(QString());
    QTest::keyClicks(lockPassword(*window), QStringLiteral("x"));
    EXPECT_TRUE(window->lockView()->title().contains(QStringLiteral("Kelva")));

    // The fourth waits 2 x 3 s (scaled), the fifth 2 x 4 s.
    for (int wrong = 3; wrong <= 4; ++wrong) {
        lockPassword(*window)->setText(QStringLiteral("wrong"));
        QElapsedTimer clock;
        clock.start();
        window->login();
        EXPECT_NE(f.store->getPassword(), QStringLiteral("wrong"));
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window->lockController()->wrongPasswordCounter() == wrong + 1; }));
        EXPECT_GE(clock.elapsed(), VHTiming::ms(2.0 * wrong));
    }

    // A delayed try is dropped when the window unlocks before it runs; the
    // field is emptied by the unlock.
    lockPassword(*window)->setText(QStringLiteral("wrong"));
    window->login();
    lockPassword(*window)->setText(password);
    f.store->setPassword(password);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !window->isLocked(); }));
    EXPECT_EQ(window->lockController()->wrongPasswordCounter(), 0);
    TestEnvironment::waitUntil([] { return false; }, VHTiming::ms(12.0) + 100);
    EXPECT_FALSE(window->isLocked());
    EXPECT_EQ(f.store->getPassword(), password);
}
