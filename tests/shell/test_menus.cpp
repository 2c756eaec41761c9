// The menus: which commands are enabled for each state of the window, and that
// the enabling follows the state as it changes, without any menu being opened.
#include "FolderOfType.h"
#include "TestEnvironment.h"
#include "VHBroadcasterWindow.h"
#include "VHDetailView.h"
#include "VHItemView.h"
#include "VHSidebarView.h"
#include "VHTypes.h"
#include "VHWindowMenus.h"
#include "support/ShellFixture.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

using Command = VHWindowMenus::Command;

// Applies a table of window states to one set of menus and reads the actions back, then fills the
// import menu by signal alone to check that late entries obey the same state.
TEST(Menus, EnablingForEachState)
{
    using State = VHWindowMenus::State;
    // The states are built by copying, so a change to one reaches those made from it: trashed and
    // editing both inherit hasItem from viewing, and viewing inherits the unlocked flag from open.
    State open;
    open.locked = false;
    State viewing = open;
    viewing.hasItem = true;
    State trashed = viewing;
    trashed.itemTrashed = true;
    State editing = viewing;
    editing.editing = true;
    // Starts from a default State, whose locked flag is left alone, so this row expects the same
    // values as the locked one.
    State assistant;
    assistant.assistantShown = true;
    State exchange = open;
    exchange.exchangeAvailable = true;
    // Pairs with exchange: a driver enables Export only in an unlocked window, so the two rows
    // differ in the lock and in what follows from it.
    State lockedWithDriver;
    lockedWithDriver.exchangeAvailable = true;
    State revealed = open;
    revealed.concealPasswords = false;

    struct Case
    {
        // The rows fill these fields by position, so a new flag must go into the same place in
        // each row. In the editing row, for example, false, false, true, true after the first
        // three flags means Edit Item hidden and disabled, Save Item shown and enabled.
        const char *name;
        State state;
        bool lock, preferences, find;
        bool editShown, edit, saveShown, save;
        bool exportEnabled, importMenu;
        const char *concealText;
    };
    const Case cases[] = {
        { "locked", State {}, false, false, false, true, false, false, false, false, false,
            "Reveal Passwords" },
        { "open, nothing shown", open, true, true, true, true, false, false, false, false, true,
            "Reveal Passwords" },
        { "viewing an item", viewing, true, true, true, true, true, false, false, false, true,
            "Reveal Passwords" },
        { "viewing a trashed item", trashed, true, true, true, true, false, false, false, false, true,
            "Reveal Passwords" },
        { "editing", editing, true, true, true, false, false, true, true, false, true, "Reveal Passwords" },
        { "assistant", assistant, false, false, false, true, false, false, false, false, false,
            "Reveal Passwords" },
        { "open with a driver", exchange, true, true, true, true, false, false, false, true, true,
            "Reveal Passwords" },
        { "locked with a driver", lockedWithDriver, false, false, false, true, false, false, false, false,
            false, "Reveal Passwords" },
        { "passwords revealed", revealed, true, true, true, true, false, false, false, false, true,
            "Conceal Passwords" },
    };
    // One menu object serves all rows, so a value left over from the row before is caught: the
    // editing row hides Edit Item and shows Save Item, and the assistant row after it needs the
    // reverse.
    QMenuBar bar;
    VHWindowMenus menus(&bar);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        menus.apply(c.state);
        EXPECT_EQ(menus.action(Command::Lock)->isEnabled(), c.lock);
        EXPECT_EQ(menus.action(Command::Preferences)->isEnabled(), c.preferences);
        EXPECT_EQ(menus.action(Command::Find)->isEnabled(), c.find);
        EXPECT_EQ(menus.action(Command::EditItem)->isVisible(), c.editShown);
        EXPECT_EQ(menus.action(Command::EditItem)->isEnabled(), c.edit);
        EXPECT_EQ(menus.action(Command::SaveItem)->isVisible(), c.saveShown);
        EXPECT_EQ(menus.action(Command::SaveItem)->isEnabled(), c.save);
        EXPECT_EQ(menus.action(Command::Export)->isEnabled(), c.exportEnabled);
        EXPECT_EQ(menus.action(Command::ExportAsFolder)->isEnabled(), c.exportEnabled);
        EXPECT_EQ(menus.importMenu()->isEnabled(), c.importMenu);
        EXPECT_EQ(menus.action(Command::ToggleConcealPasswords)->text(), QString::fromLatin1(c.concealText));
        // Quit and Help have no column because they must stay enabled in every row, locked ones
        // included.
        EXPECT_TRUE(menus.action(Command::Quit)->isEnabled());
        EXPECT_TRUE(menus.action(Command::Help)->isEnabled());
    }

    // Entries the import menu gets when it opens follow the state too.
    QObject::connect(&menus, &VHWindowMenus::importMenuAboutToShow, &menus,
        [](QMenu *menu) { menu->addAction(QStringLiteral("LastPass…")); });
    // In this state the import menu itself is enabled, as its row above shows, but without a
    // driver the entry inside it is not. Emitting aboutToShow by hand fills the menu without a
    // popup.
    menus.apply(open);
    Q_EMIT menus.importMenu()->aboutToShow();
    EXPECT_FALSE(menus.importMenu()->actions().first()->isEnabled());
    // The entry is already in the menu and aboutToShow is not emitted again, so apply has to reach
    // existing entries as well as new ones.
    menus.apply(exchange);
    EXPECT_TRUE(menus.importMenu()->actions().first()->isEnabled());
}

// Takes one item through viewing, editing, saving, the Trash and a lock in a real window, reading
// the two actions after each step.
TEST(Menus, EditAndSaveShortcutsWorkWithoutTheMenuEverOpening)
{
    ShellFixture f;
    const QString folder = freshShellFolder(QStringLiteral("menus"));
    const QString password = QStringLiteral("correct horse battery");
    f.createDatabase(folder, password);
    f.useFolder(folder);
    auto window = f.makeWindow();
    window->showWindow();
    // Qt delivers shortcuts to the active window, so the key presses below would do nothing
    // without this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
    ASSERT_TRUE(f.unlock(*window, password));
    window->finishAnimation();

    const VHItemPtr logins = folderOfType(*f.store, VHFolderTypeWebLogins);
    ASSERT_TRUE(logins);
    VHItemPtr item = VHItem::itemWithTitle(QStringLiteral("Bank"), 1001);
    item->setParentItem(logins);
    // The item goes straight into the store, so the window is told of it with databaseUpdated
    // before the test looks for its row.
    ASSERT_TRUE(f.store->saveItems({ item }));
    window->databaseUpdated();

    QAction *edit = window->action(QStringLiteral("editItemAction"));
    QAction *save = window->action(QStringLiteral("saveItemAction"));
    EXPECT_FALSE(edit->isEnabled());
    window->sidebarView()->selectItemWithUID(logins->uuid());
    // The selection is repeated inside the poll because the item's row may not be in the list yet
    // right after its folder was selected.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        window->itemView()->selectItemWithUID(item->uuid());
        return window->itemView()->selectedUuid() == item->uuid();
    }));
    // Selecting the item is enough: Edit Item is enabled for its shortcut.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return edit->isEnabled(); }));
    EXPECT_FALSE(save->isEnabled());

    QTest::keyClick(window->window(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window->browseState().editing(); }));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(save->isVisible());
    EXPECT_FALSE(edit->isVisible());

    QTest::keyClick(window->window(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !window->browseState().editing(); }));
    // Unlike after Ctrl+E, the actions are polled here: they may settle a little after the editing
    // flag has gone.
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return edit->isEnabled() && !save->isEnabled(); }));

    // Shown in the Trash, the item cannot be edited.
    QAction *toTrash = window->action(QStringLiteral("moveToTrashAction"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return toTrash->isEnabled(); }));
    toTrash->trigger();
    // The store is locked afresh for each look and released between looks, so the work that
    // trashes the item can get its turn.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        std::lock_guard locked(*f.store);
        const VHItemPtr stored = f.store->itemWithUID(item->uuid());
        return stored && stored->dateTrashed() != 0;
    }));
    const VHItemPtr trash = folderOfType(*f.store, VHFolderTypeTrash);
    ASSERT_TRUE(trash);
    window->sidebarView()->selectItemWithUID(trash->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window->browseState().folder().uuid == trash->uuid(); }));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        window->itemView()->selectItemWithUID(item->uuid());
        return window->itemView()->selectedUuid() == item->uuid();
    }));
    // Waiting for the trashed copy in the detail view makes the next check mean something: Edit
    // Item must be off because of the trash date, not because nothing is shown yet.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        const VHItemPtr shown = window->detailView()->item();
        return shown && shown->uuid() == item->uuid() && shown->dateTrashed() != 0;
    }));
    EXPECT_FALSE(edit->isEnabled());

    // A lock takes them away at once, and so does the lock's shortcut.
    QTest::keyClick(window->window(), Qt::Key_L, Qt::ControlModifier);
    // Once the window reports itself locked, both actions are read with no further wait.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window->isLocked(); }));
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(window->action(QStringLiteral("lockAction"))->isEnabled());
}
