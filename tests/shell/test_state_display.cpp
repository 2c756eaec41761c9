// What the window shows for each store state, with the states announced from
// another thread as the store's update thread does.
#include "support/ShellFixture.h"
#include "AccessibleEvents.h"
#include "GenerousWait.h"
#include "TestEnvironment.h"
#include "VHBackups.h"
#include "VHBroadcasterWindow.h"
#include "VHDynamicTextField.h"
#include "VHLockView.h"
#include "VHPackagePaths.h"
#include "VHSetupView.h"
#include "VHStoreLocations.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>
#include <thread>

namespace {

// Emits only the signal: the store's own state stays as it was, so these tests see how the window
// reacts to the announced number alone. The join means the emission is over when this returns,
// which keeps the captured reference valid, but the window may handle it later in its own thread.
// Callers therefore wait before they check.
void postFromAnotherThread(VHDatabase &store, int state)
{
    std::thread([&store, state] { Q_EMIT store.stateChanged(state); }).join();
}

} // namespace

// Each row starts with a new window, locked or with its panes open, announces one state and checks
// everything the user could see. State 6 counts a wrong password and locks, 10 disables the
// controls with a message, and 2 brings the assistant. State 0 leaves the window as it was: locked
// stays locked, and open panes stay open.
TEST(StateDisplay, EachStateFromAnotherThread)
{
    struct Case
    {
        int state;
        bool startUnlocked;
        bool lockedAfter;
        int wrongPasswords;
        bool controlsEnabled;
        const char *message; // part of the message line; "" = empty
        bool assistant;
    };
    const Case cases[] = {
        {6, false, true, 1, true, "", false},  {6, true, true, 1, true, "", false},
        {8, true, true, 0, true, "", false},   {1, true, true, 0, true, "", false},
        {4, true, true, 0, true, "", false},   {10, true, true, 0, false, "Database error", false},
        {10, false, true, 0, false, "Database error", false},
        {2, false, true, 0, true, "", true},   {2, true, true, 0, true, "", true},
        {0, false, true, 0, true, "", false},
        {3, false, true, 0, true, "", false},  {7, false, true, 0, true, "", false},
        {0, true, false, 0, true, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << (c.startUnlocked ? " unlocked" : " locked"));
        ShellFixture f;
        auto window = f.makeWindow();
        // With no storage saved the window opens with the assistant. It has to be up before it can
        // be hidden, and a state announced while it is shown would be ignored.
        TestEnvironment::waitUntil([&] { return window->isSetupViewShown(); });
        // The argument says whether the window is left locked: true goes to the lock screen, false
        // opens the panes without a password.
        window->hideSetupView(!c.startUnlocked);
        postFromAnotherThread(*f.store, c.state);
        // The condition is never true, so this just runs the event loop for 50 ms. Rows where
        // nothing should change offer no event to wait for.
        TestEnvironment::waitUntil([] { return false; }, 50);
        EXPECT_EQ(window->isLocked(), c.lockedAfter);
        EXPECT_EQ(window->lockController()->wrongPasswordCounter(), c.wrongPasswords);
        EXPECT_EQ(lockSignInButton(*window)->isEnabled(), c.controlsEnabled);
        EXPECT_EQ(lockPassword(*window)->isEnabled(), c.controlsEnabled);
        const QString message = window->lockView()->errorMessage();
        // An empty expectation needs its own branch, because every string contains the empty
        // string and the check would pass with any message.
        if (*c.message) {
            EXPECT_TRUE(message.contains(QString::fromLatin1(c.message))) << message.toStdString();
        } else {
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        }
        // The error display and the disabled controls go together: in this table only the state 10
        // rows have either.
        EXPECT_EQ(window->lockView()->isErrorShown(), !c.controlsEnabled);
        EXPECT_EQ(window->isSetupViewShown(), c.assistant);
        // The title bar's lock button is there exactly while the panes are open.
        EXPECT_EQ(window->window()->findChild<QAbstractButton *>(QStringLiteral("lockButton"))->isEnabled(),
                  !c.lockedAfter);
    }
}

TEST(StateDisplay, WrongPasswordsCountUntilALoadAndStatesDuringTheAssistantAreIgnored)
{
    ShellFixture f;
    auto window = f.makeWindow();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window->isSetupViewShown(); }));
    postFromAnotherThread(*f.store, 6);
    TestEnvironment::waitUntil([] { return false; }, 50);
    // The announcement was delivered while the assistant was up, so the count must still be zero.
    // It would otherwise show wrong passwords to a user who has not typed one.
    EXPECT_EQ(window->lockController()->wrongPasswordCounter(), 0);

    window->hideSetupView(true);
    for (int i = 0; i < 3; ++i)
        postFromAnotherThread(*f.store, 6);
    // Waiting for exactly three shows that each announcement is counted once, even when they
    // arrive in quick succession.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window->lockController()->wrongPasswordCounter() == 3; }));
    // After wrong passwords the title carries a colour in its markup.
    EXPECT_TRUE(window->lockView()->title().contains(QStringLiteral("color:")));
    postFromAnotherThread(*f.store, 5);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window->lockController()->wrongPasswordCounter() == 0; }));
    // State 5 alone opens the panes and clears the count. No password was typed in this test, so
    // the window relies on the store's announcement and not on the sign-in field.
    EXPECT_FALSE(window->isLocked());
}

TEST(StateDisplay, ICloudStorageShowsItsMessageWithTheControlsDisabled)
{
    ShellFixture f;
    f.defaults->setValue(QStringLiteral("StorageType"), 2);
    auto window = f.makeWindow();
    // The message is the sign that start-up has dealt with this storage type; the checks below
    // would be too early without it.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !window->lockView()->errorMessage().isEmpty(); }));
    EXPECT_TRUE(window->lockView()->errorMessage().contains(QStringLiteral("iCloud")));
    EXPECT_FALSE(lockSignInButton(*window)->isEnabled());
    // A saved storage type that cannot be used here is still a choice made earlier, so the
    // assistant for a first run must stay away.
    EXPECT_FALSE(window->isSetupViewShown());
}

// A key file cut short says so in words, with where the backups are and which
// file to put back, or, when no backup was ever made, that there is none;
// once it is put back, the lock screen takes the password.
TEST(StateDisplay, ADamagedKeyFileSaysSoAndWhereTheBackupsAre)
{
    for (const bool backedUp : {false, true}) {
        SCOPED_TRACE(backedUp ? "with a backup" : "without a backup");
        ShellFixture f;
        const QString folder = freshShellFolder(QStringLiteral("damaged-key-file"));
        const QString password = QStringLiteral("correct horse");
        f.createDatabase(folder, password);
        f.useFolder(folder);
        const QString config = VHPackagePaths::configFile(VHStoreLocations::packageInFolder(folder));
        // Asked only after useFolder, when the store already points at the database whose backups
        // the message should name.
        const QString backupsFolder = VHBackups(*f.store).backupsFolder();
        if (backedUp) {
            const QString backup = backupsFolder + QStringLiteral("/01-02-26-13-14-15/default");
            ASSERT_TRUE(QDir().mkpath(backup));
            // The copy is taken while the key file is still whole, before it is cut below.
            ASSERT_TRUE(QFile::copy(config, backup + QStringLiteral("/config.data")));
        } else {
            // Creating the database must not have made a backup by itself, or this pass would be
            // testing the other message.
            ASSERT_FALSE(QFileInfo::exists(backupsFolder));
        }
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The full content is kept for putting the file back later. Opening for both reading and
        // writing lets the same handle read it and then shorten it.
        const QByteArray whole = file.readAll();
        // Half the bytes remain, so the file exists and can be opened but its content is
        // incomplete. That is a different case from a missing database, which brings the
        // assistant.
        file.resize(whole.size() / 2);
        file.close();

        auto window = f.makeWindow();
        window->showWindow();
        ASSERT_TRUE(TestEnvironment::waitUntil(
            [&] { return window->lockView()->isErrorShown(); }, TestEnvironment::GenerousWaitMs));
        const QString message = window->lockView()->errorMessage();
        EXPECT_TRUE(message.contains(QStringLiteral("key file is damaged"))) << message.toStdString();
        // Comparing with backedUp checks both directions: the way to the backups is named when
        // there is one, and is absent when following it would lead nowhere.
        EXPECT_EQ(message.contains(QStringLiteral("Preferences ▸ Backups")), backedUp) << message.toStdString();
        EXPECT_EQ(message.contains(backupsFolder), backedUp) << message.toStdString();
        EXPECT_EQ(message.contains(QStringLiteral("There is no backup to restore it from")), !backedUp)
            << message.toStdString();
        EXPECT_TRUE(message.contains(config)) << message.toStdString();
        // The bare error number must not appear, since the message is meant to explain the damage
        // in words.
        EXPECT_FALSE(message.contains(QStringLiteral("-430"))) << message.toStdString();
        EXPECT_FALSE(lockPassword(*window)->isEnabled());

        // Put back as the message says (here, the file as it was).
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The truncated file is written again from its first byte, so it ends up identical to the
        // one the database was created with.
        file.write(whole);
        file.close();
        // Nothing in the test tells the window about the repair. The password field has to become
        // usable by itself, without a restart.
        ASSERT_TRUE(TestEnvironment::waitUntil(
            [&] { return lockPassword(*window)->isEnabled(); }, TestEnvironment::GenerousWaitMs));
        EXPECT_TRUE(f.unlock(*window, password));
    }
}

// A database moved away under the open window, or found missing at the start,
// is no first run: the assistant says where it is missing and offers to open it
// from another folder before setting up a new one (which stays a choice), and
// gives way to the lock screen by itself once the database is back. A screen
// reader hears where it is missing too, not only the assistant's welcome.
TEST(StateDisplay, AMissingDatabaseIsNamedAndOpensOnceItIsBack)
{
    for (const bool atStart : {false, true}) {
        SCOPED_TRACE(atStart ? "missing at the start" : "moved away while open");
        // Listening starts before the window exists, so that an announcement made during start-up
        // is heard as well.
        AccessibleEvents events;
        ShellFixture f;
        const QString password = QStringLiteral("correct horse");
        const QString folder = f.useNewDatabase(QStringLiteral("missing"), password);
        // Worked out while the folder is still in place; the message must name this original path
        // and not the one it was moved to.
        const QString package = VHStoreLocations::packageInFolder(folder);
        const QString away = folder + QStringLiteral("-away");
        std::unique_ptr<VHWindow> window;
        if (atStart) {
            ASSERT_TRUE(QDir().rename(folder, away));
            window = f.makeWindow();
            window->showWindow();
        } else {
            window = f.makeWindow();
            window->showWindow();
            ASSERT_TRUE(f.unlock(*window, password));
            // The move happens under an unlocked window, so here the loss has to be noticed by a
            // running store and not by the start-up decision.
            ASSERT_TRUE(QDir().rename(folder, away));
        }
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window->isSetupViewShown(); },
                                               TestEnvironment::GenerousWaitMs));
        VHSetupView *setup = window->setupView();
        // The assistant can be shown before it has a current page, hence the test for null before
        // the name is read.
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            return setup->currentView() && setup->currentView()->objectName() == QStringLiteral("initialView");
        }));
        // Migration mode is for a chosen-folder setting with no folder saved. Here the folder is
        // known, so the text must speak of a missing database instead.
        EXPECT_FALSE(setup->migrationMode());
        EXPECT_EQ(setup->missingDatabase(), package);
        const auto *said = setup->findChild<QLabel *>(QStringLiteral("dropboxMigrationTitle"));
        ASSERT_TRUE(said);
        EXPECT_TRUE(said->isVisibleTo(setup));
        EXPECT_TRUE(said->text().startsWith(QStringLiteral("The database at %1 is missing.").arg(package)))
            << said->text().toStdString();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return events.announced().contains(said->text()); }))
            << events.announced().join(u" | ").toStdString();
        // Handles what is still pending before counting, so that a second announcement of the same
        // text would show up in the next check.
        QCoreApplication::processEvents();
        EXPECT_EQ(events.announced().count(said->text()), 1) << events.announced().join(u" | ").toStdString();
        const auto *create = setup->findChild<QRadioButton *>(QStringLiteral("initialNewDatabase"));
        const auto *open = setup->findChild<QRadioButton *>(QStringLiteral("initialExistingDatabase"));
        ASSERT_TRUE(create && open);
        EXPECT_TRUE(create->isVisibleTo(setup));
        EXPECT_FALSE(create->isChecked());
        // Opening an existing database is preselected, so that someone who just clicks on does not
        // set up an empty one beside the database that is only misplaced.
        EXPECT_TRUE(open->isChecked());

        ASSERT_TRUE(QDir().rename(away, folder));
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !window->isSetupViewShown(); },
                                               TestEnvironment::GenerousWaitMs));
        // Locked in both passes, even where the panes were open before the move: a returned
        // database needs its password again.
        EXPECT_TRUE(window->isLocked());
        EXPECT_TRUE(window->lockView()->isVisibleTo(window->window()));
        EXPECT_TRUE(f.unlock(*window, password));
    }
}
