// The window's start-up decision, the registered defaults and the lock title.
#include "support/ShellFixture.h"
#include "TestEnvironment.h"
#include "VHAppDelegate.h"
#include "VHAttributedString.h"
#include "VHBroadcasterWindow.h"
#include "VHLockView.h"
#include "VHSetupView.h"
#include "VHSidebarView.h"
#include "VHStoreLocations.h"

#include <QLabel>

#include <gtest/gtest.h>
#include <mutex>

// Checks how a window comes up from the values in the defaults. The tests that build a window get
// a ShellFixture holding the store, the defaults and a fake helper, put settings and databases in
// place first, and only then call makeWindow, because the choice between assistant and lock screen
// is made as the window starts. What follows arrives through the event loop, so results are waited
// for rather than read at once. Closing is covered too, since it writes back the selection that
// the next start reads.
TEST(Startup, RegisteredDefaultsAnswerWithoutAnythingStored)
{
    ShellFixture f;
    for (const char *key : {"AutoLockEnabled", "ConcealPasswords", "EnableKelvaHelper", "AutomaticallyAskToSavePasswords",
                            "ClipboardAutoClearEnabled", "LockWhenScreenSaverActivated", "AutomaticBackups"})
        EXPECT_TRUE(f.defaults->boolValue(QString::fromLatin1(key))) << key;
    EXPECT_FALSE(f.defaults->boolValue(QStringLiteral("ItemViewSortingDescending")));
    EXPECT_FALSE(f.defaults->boolValue(QStringLiteral("LockWhenInactive")));
    EXPECT_EQ(f.defaults->integerValue(QStringLiteral("AutoLockTimeout")), 5);
    EXPECT_EQ(f.defaults->integerValue(QStringLiteral("ClipboardAutoClearTimeout")), 60);
    EXPECT_EQ(f.defaults->integerValue(QStringLiteral("ItemViewSorting")), 1);
    EXPECT_EQ(f.defaults->integerValue(QStringLiteral("PasswordGeneratorLength")), 25);
    // The exact count makes a default added or dropped elsewhere fail here, so this number has to
    // be changed together with the table.
    EXPECT_EQ(VHAppDelegate::registeredDefaults().size(), 23);
    // The key answered true above although nothing was written: a registered default is a fallback
    // and must not turn into a stored value just by being read.
    EXPECT_FALSE(f.defaults->isStored(QStringLiteral("AutoLockEnabled")));
}

TEST(Startup, DecisionFollowsTheSavedStorageSettings)
{
    struct Case
    {
        const char *name;
        int storageType; // -1: nothing stored
        int folder; // 0 none, 1 a folder with a database, 2 a folder that is gone, 3 a local database
        bool assistant;
        bool migration;
        bool missing; // the assistant says where the database is missing
        // The storage type the store ends up with. An unusable setting leaves it at 0: saved type
        // 7, and saved type 3 without a folder, both give 0, while type 3 with a folder that is
        // gone still gives 3.
        int storeType;
    };
    // A folder that is gone is watched for its return: the store is pointed at it.
    const Case cases[] = {
        {"first run", -1, 0, true, false, false, 0},
        {"chosen folder without folder", 3, 0, true, true, false, 0},
        {"chosen folder that is gone", 3, 2, true, false, true, 3},
        {"unknown type", 7, 0, true, false, false, 0},
        {"local", 1, 3, false, false, false, 1},
        {"chosen folder", 3, 1, false, false, false, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShellFixture f;
        const QString folder = freshShellFolder(QStringLiteral("start"));
        if (c.folder == 1)
            f.createDatabase(folder, QStringLiteral("correct horse battery"));
        // A local database has no StorageURL; it is found in the container folder under the
        // fixture's root, so it has to be created exactly there.
        if (c.folder == 3)
            f.createDatabase(f.root + QStringLiteral("/container"), QStringLiteral("correct horse battery"));
        if (c.storageType >= 0)
            f.defaults->setValue(QStringLiteral("StorageType"), c.storageType);
        if (c.folder == 1)
            f.defaults->setValue(QStringLiteral("StorageURL"), folder);
        // Nothing in the test creates the "gone" folder, so the setting names a path that cannot
        // be opened.
        if (c.folder == 2)
            f.defaults->setValue(QStringLiteral("StorageURL"), QString(folder + QStringLiteral("/gone")));
        auto window = f.makeWindow();
        // The result is left unused on purpose. In the rows without an assistant this runs for the
        // full 300 ms, which gives a wrongly shown assistant time to appear before the next line
        // checks for it.
        TestEnvironment::waitUntil([&] { return window->isSetupViewShown(); }, 300);
        EXPECT_EQ(window->isSetupViewShown(), c.assistant);
        if (c.assistant) {
            EXPECT_EQ(window->setupView()->migrationMode(), c.migration);
            // Only the "gone" row expects a path, the package inside the missing folder. The other
            // assistant rows expect an empty string, so a first run is not mistaken for a lost
            // database.
            EXPECT_EQ(window->setupView()->missingDatabase(),
                      c.missing ? VHStoreLocations::packageInFolder(folder + QStringLiteral("/gone")) : QString());
        }
        EXPECT_EQ(int(f.store->storageType()), c.storeType);
        EXPECT_TRUE(window->isLocked());
        if (c.folder == 1 || c.folder == 3) {
            // Only the rows with a real database get as far as the locked state, and they reach it
            // some time after the window is made.
            EXPECT_TRUE(TestEnvironment::waitUntil([&] { return f.store->state() == VHDatabaseStateLocked; }));
            EXPECT_TRUE(window->lockView()->isVisibleTo(window->window()));
        }
    }
}

TEST(Startup, LockTitleShowsTheProductWordBoldWithoutBrackets)
{
    VHAttributedString title(QStringLiteral("sign in to [Kelva]"));
    title.decorateWithBoldFont(VHAttributedString::titleFont(23));
    EXPECT_EQ(title.text(), QStringLiteral("sign in to Kelva"));
    ShellFixture f;
    auto window = f.makeWindow();
    const QString html = window->lockView()->title();
    EXPECT_FALSE(html.contains(u'['));
    // The closing tag directly after the word shows that the styled span ends with it. Finding the
    // word alone would also pass if it had lost its formatting.
    EXPECT_TRUE(html.contains(QStringLiteral(">Kelva</span>")));
}

TEST(Startup, LoadingAskTheHelperForItsLogin)
{
    ShellFixture f;
    auto window = f.makeWindow();
    // The wait ends only on a count of exactly one, so a helper asked twice before the first look
    // fails the test just as one never asked.
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return f.fakeHelper->count(QStringLiteral("doSendLoginIfNeeded")) == 1; }));
}

TEST(Startup, ClosingStoresTheSelectionOnlyOnceThePanesWereShown)
{
    ShellFixture f;
    const QString folder = freshShellFolder(QStringLiteral("close"));
    const QString password = QStringLiteral("correct horse battery");
    f.createDatabase(folder, password);
    f.useFolder(folder);
    f.defaults->setValue(QStringLiteral("SelectedSidebarItem"), QStringLiteral("saved folder"));
    f.defaults->setValue(QStringLiteral("SelectedItem"), QStringLiteral("saved item"));

    // Closed on the lock screen: the saved selection is kept for the next start.
    auto window = f.makeWindow();
    // Called directly, so the window object stays alive and the same window can be unlocked and
    // closed a second time below.
    window->windowWillClose();
    EXPECT_EQ(f.defaults->stringValue(QStringLiteral("SelectedSidebarItem")), QStringLiteral("saved folder"));
    EXPECT_EQ(f.defaults->stringValue(QStringLiteral("SelectedItem")), QStringLiteral("saved item"));

    // Closed after an unlock: what the panes show now, or nothing.
    ASSERT_TRUE(f.unlock(*window, password));
    window->sidebarView()->update();
    VHItemPtr first;
    {
        // The store is itself the lock. The folder list is read while it is held, and the item is
        // kept in a variable outside the block so that it can be used after the lock is released.
        std::lock_guard locked(*f.store);
        first = f.store->folderItems().first();
    }
    window->sidebarView()->selectItemWithUID(first->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window->sidebarView()->selectedUuid() == first->uuid(); }));
    window->windowWillClose();
    EXPECT_EQ(f.defaults->stringValue(QStringLiteral("SelectedSidebarItem")), first->uuid());
    // No item was selected after the unlock, so the old "saved item" must be removed. Keeping it
    // would pair the new folder with a selection from an earlier run.
    EXPECT_FALSE(f.defaults->isStored(QStringLiteral("SelectedItem")));
}
