// Sign-in, lock and unlock against a real store and a fake helper.
#include "support/ShellFixture.h"
#include "AccessibleEvents.h"
#include "AccessibleTree.h"
#include "GenerousWait.h"
#include "TestEnvironment.h"
#include "VHBackups.h"
#include "VHBroadcasterWindow.h"
#include "VHDamagedItemsNotice.h"
#include "VHDetailView.h"
#include "VHItemView.h"
#include "VHDynamicTextField.h"
#include "VHLockView.h"
#include "VHPackagePaths.h"
#include "VHSplitView.h"
#include "VHTiming.h"
#include "VHTransitionOverlay.h"
#include "VHTypes.h"

#include <QTest>

#include <QAccessible>
#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

const QString password = QStringLiteral("correct horse battery");

struct Unlocked
{
    ShellFixture f;
    std::unique_ptr<VHWindow> window;

    Unlocked()
    {
        f.useNewDatabase(QStringLiteral("lock"), password);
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
    // A write of the detail pane's item runs.
    VHBrowseState &state = u.window->browseState();
    state.setEdit({.item = state.editedItem(), .busy = true});
    u.f.idle.setIdleMilliseconds(10 * 60 * 1000);
    TestEnvironment::waitUntil([] { return false; }, 200);
    EXPECT_FALSE(u.window->isLocked());
    u.f.idle.setIdleMilliseconds(0);
    state.setEdit({.item = state.editedItem()});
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
    u.window->lock();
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
    f.useNewDatabase(QStringLiteral("backoff"), password);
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

// After three wrong passwords the lock screen shows the wait before the next
// try and takes no typing meanwhile; a press during the wait adds no try. Each
// wrong password reaches a screen reader through the field that has the
// keyboard, and the busy indicator has a name.
TEST(Lock, TheWaitAfterWrongPasswordsShowsTakesNoTypingAndWrongPasswordsAreHeard)
{
    ShellFixture f;
    f.useNewDatabase(QStringLiteral("backoff-shown"), password);
    auto window = f.makeWindow();
    window->showWindow();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return f.store->state() == VHDatabaseStateLocked; }));
    QLineEdit *field = lockPassword(*window);
    VHLockView *lockView = window->lockView();

    // What a screen reader reads of the field that has the keyboard. (The
    // change event itself needs a live accessibility bus, which the offscreen
    // platform lacks.)
    const auto description = [&] {
        return QAccessible::queryAccessibleInterface(field)->text(QAccessible::Description);
    };

    const QString wrongStatus = QStringLiteral("Wrong password. Try again.");
    for (int i = 1; i <= 3; ++i) {
        field->setText(QStringLiteral("wrong"));
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(TestEnvironment::waitUntil(
            [&] { return window->lockController()->wrongPasswordCounter() == i; }));
        EXPECT_EQ(lockView->status(), wrongStatus);
        EXPECT_EQ(description(), wrongStatus);
        EXPECT_TRUE(field->hasFocus());
        // The next key starts a new password and takes the old news away.
        QTest::keyClick(field, Qt::Key_X);
        EXPECT_EQ(field->text(), QStringLiteral("x"));
        EXPECT_TRUE(lockView->status().isEmpty());
        EXPECT_NE(description(), wrongStatus);
        EXPECT_TRUE(field->accessibleDescription().isEmpty());
    }
    auto *busy = lockView->findChild<QProgressBar *>(QStringLiteral("progressIndicator"));
    ASSERT_TRUE(busy);
    EXPECT_FALSE(busy->accessibleName().isEmpty());

    // The fourth try waits 6 s (scaled): shown, and typing is not taken.
    field->setText(QStringLiteral("wrong"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(lockView->isWaiting());
    EXPECT_TRUE(lockView->status().contains(QStringLiteral("6 seconds"))) << lockView->status().toStdString();
    QTest::keyClicks(field, QStringLiteral("typed while waiting"));
    EXPECT_EQ(field->text(), QStringLiteral("wrong"));
    QTest::keyClick(field, Qt::Key_Return); // no second try
    ASSERT_TRUE(
        TestEnvironment::waitUntil([&] { return window->lockController()->wrongPasswordCounter() == 4; }));
    EXPECT_FALSE(lockView->isWaiting());
    EXPECT_EQ(lockView->status(), wrongStatus);
    TestEnvironment::waitUntil([] { return false; }, VHTiming::ms(8.0) + 200);
    EXPECT_EQ(window->lockController()->wrongPasswordCounter(), 4);

    // Typing works again once the try has run; the right password unlocks
    // after its wait, which counts down. Each second of the count lasts long
    // enough here that a busy machine does not skip past the one looked for.
    VHTiming::setScale(0.05);
    QTest::keyClicks(field, password);
    EXPECT_EQ(field->text(), password);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(lockView->status().contains(QStringLiteral("8 seconds"))) << lockView->status().toStdString();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        const QString status = lockView->status();
        return status.contains(QStringLiteral("next try waits")) && !status.contains(QStringLiteral("8 seconds"));
    })) << lockView->status().toStdString();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !window->isLocked(); }));
    EXPECT_FALSE(lockView->isWaiting());
    EXPECT_TRUE(lockView->status().isEmpty());
}

// Each message of the lock screen reaches a screen reader once, as it comes,
// although the keyboard stays in the field: the try being opened, each wrong
// password, the wait (not each second of its count) and the unlock's opening.
// Typing says nothing of the kind.
TEST(Lock, AScreenReaderHearsEachMessageOfTheLockScreenOnce)
{
    ShellFixture f;
    f.useNewDatabase(QStringLiteral("announced"), password);
    auto window = f.makeWindow();
    window->showWindow();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return f.store->state() == VHDatabaseStateLocked; }));
    QLineEdit *field = lockPassword(*window);
    AccessibleEvents events;
    const auto said = [&] { return events.takeAnnounced().toStdString(); };
    const auto tried = [&](int count) {
        return TestEnvironment::waitUntil([&] { return window->lockController()->wrongPasswordCounter() == count; });
    };

    for (int i = 1; i <= 3; ++i) {
        field->setText(QStringLiteral("wrong"));
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(tried(i));
        EXPECT_EQ(said(), "Opening the database | Wrong password. Try again.") << "try " << i;
        QTest::keyClicks(field, QStringLiteral("xy"));
        EXPECT_EQ(said(), "") << "typing";
    }

    // The fourth try waits 6 s (scaled) first.
    field->setText(QStringLiteral("wrong"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(window->lockView()->isWaiting());
    ASSERT_TRUE(tried(4));
    EXPECT_EQ(said(), "Wrong password several times: the next try waits 6 seconds. | Opening the database | "
                      "Wrong password. Try again.");

    // The right password, after its wait.
    field->setText(password);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !window->isLocked(); }, TestEnvironment::GenerousWaitMs));
    EXPECT_EQ(said(), "Wrong password several times: the next try waits 8 seconds. | Opening the database");

    // A lock opens nothing.
    window->action(QStringLiteral("lockAction"))->trigger();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window->isLocked() && !window->isAnimating(); }));
    TestEnvironment::waitUntil([&] { return f.store->state() == VHDatabaseStateLocked; });
    EXPECT_EQ(said(), "");
}

// A screen reader meets the password field at a lock and the item list after
// the unlock, and nothing on the way: the field's caret, moved as it is
// cleared while it has no keyboard, was taken for the focus (File > Lock said
// nothing), and the title bar's Lock button had the keyboard for a moment
// after every unlock.
TEST(Lock, AScreenReaderMeetsThePasswordFieldAtALockAndTheListAfterTheUnlock)
{
    // Before the window, so that what the programs put between the widgets and
    // the bus stands in front of this recorder.
    AccessibleEvents events;
    Unlocked u;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !u.window->isAnimating(); }));
    // The objects that had the keyboard, in order, and the carets that moved
    // in a field before it had the keyboard.
    const auto heard = [&] {
        QCoreApplication::processEvents();
        QStringList focused;
        QStringList carets;
        for (const AccessibleEvents::Event &e : events.events()) {
            if (e.type == QAccessible::Focus)
                focused.append(e.objectName);
            else if (e.type == QAccessible::TextCaretMoved && !focused.contains(e.objectName))
                carets.append(e.objectName);
        }
        events.clear();
        return std::make_pair(focused.join(u" | ").toStdString(), carets.join(u" | ").toStdString());
    };
    heard();

    u.window->action(QStringLiteral("lockAction"))->trigger();
    ASSERT_TRUE(u.settleLocked());
    const auto [lockFocus, lockCarets] = heard();
    EXPECT_EQ(lockFocus, "passwordField");
    EXPECT_EQ(lockCarets, "");

    ASSERT_TRUE(u.f.unlock(*u.window, password));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !u.window->isAnimating(); }));
    // The field keeps the keyboard while the try runs; then the list has it.
    const auto [unlockFocus, unlockCarets] = heard();
    EXPECT_TRUE(unlockFocus == "passwordField | itemList" || unlockFocus == "itemList") << unlockFocus;
}

// An unlock that leaves items out because their files are damaged says so in
// one line under the panes, with the number and where the backups are, also
// to a screen reader; the line goes with a lock, or with its close button.
TEST(Lock, AnUnlockThatLeavesDamagedItemsOutSaysHowManyAndWhereTheBackupsAre)
{
    Unlocked u;
    VHDamagedItemsNotice *notice = u.window->damagedItemsNotice();
    EXPECT_FALSE(notice->isVisible());
    QStringList files;
    for (const QString &title : { QStringLiteral("Bank"), QStringLiteral("Mail"), QStringLiteral("Shop") }) {
        const VHItemPtr item = VHItem::itemWithTitle(title, VHItemTypeWebLogin);
        QString package;
        {
            std::lock_guard locked(*u.f.store);
            item->setParentItem(u.f.store->folderItems().first());
            package = u.f.store->databaseURL();
        }
        ASSERT_TRUE(u.f.store->saveItem(item));
        files.append(*VHPackagePaths::recordBase(package, *item) + QStringLiteral(".item"));
    }
    u.window->action(QStringLiteral("lockAction"))->trigger();
    ASSERT_TRUE(u.settleLocked());
    for (const QString &path : files.mid(0, 2)) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.resize(file.size() / 2);
    }

    ASSERT_TRUE(u.f.unlock(*u.window, password));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return notice->isVisible(); }));
    const QString backups = VHBackups(*u.f.store).backupsFolder();
    EXPECT_EQ(notice->message(),
        QStringLiteral("2 items could not be read: their files are damaged and were left "
                       "as they are. Backups are in Preferences ▸ Backups (%1).")
            .arg(backups));
    EXPECT_TRUE(AccessibleTree::faults(u.window->window()).isEmpty())
        << AccessibleTree::faults(u.window->window()).join(u'\n').toStdString();
    EXPECT_TRUE(AccessibleTree::find(u.window->window(), QAccessible::StaticText, notice->message()));

    u.window->action(QStringLiteral("lockAction"))->trigger();
    ASSERT_TRUE(u.settleLocked());
    EXPECT_FALSE(notice->isVisible());
    ASSERT_TRUE(u.f.unlock(*u.window, password));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return notice->isVisible(); }));
    notice->findChild<QToolButton *>(QStringLiteral("damagedItemsCloseButton"))->click();
    EXPECT_FALSE(notice->isVisible());
    for (const QString &path : files)
        EXPECT_TRUE(QFileInfo(path).size() > 0) << path.toStdString();
}
