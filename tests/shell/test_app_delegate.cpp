// "kelvaedit" addresses and the import menu.
#include "support/ShellFixture.h"
#include "FolderOfType.h"
#include "TestEnvironment.h"
#include "VHAppDelegate.h"
#include "VHBroadcasterWindow.h"
#include "VHDatabaseImporter.h"
#include "VHDetailView.h"
#include "VHImporter.h"
#include "VHItemView.h"
#include "VHSidebarView.h"
#include "VHTypes.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QUrl>

#include <gtest/gtest.h>

TEST(AppDelegate, ImportMenuListsTheImportersInOrderAndHandsTheChoiceToTheDriver)
{
    VHDatabaseImporter::registerStandardImporters();
    EXPECT_EQ(VHAppDelegate::importers(),
              (QStringList{QStringLiteral("1Password"), QStringLiteral("LastPass"), QStringLiteral("Kelva")}));

    ShellFixture f;
    const QString folder = freshShellFolder(QStringLiteral("import"));
    const QString password = QStringLiteral("correct horse battery");
    f.createDatabase(folder, password);
    f.useFolder(folder);
    VHAppDelegate delegate;
    auto window = f.makeWindow(&delegate);
    delegate.setWindow(window.get());
    VHImporter driver(*f.store, *f.defaults, window->window());
    delegate.setImporter(&driver);
    window->showWindow();
    auto *menu = window->window()->findChild<QMenu *>(QStringLiteral("importMenu"));
    ASSERT_TRUE(menu);
    menu->addAction(QStringLiteral("stale"));
    QAction *exportAction = window->action(QStringLiteral("exportAction"));
    QAction *exportFolderAction = window->action(QStringLiteral("exportFolderAction"));
    auto menuState = [&] {
        Q_EMIT menu->aboutToShow();
        QStringList titles;
        bool anyEnabled = false;
        for (QAction *a : menu->actions()) {
            titles.append(a->text());
            EXPECT_TRUE(a->shortcut().isEmpty()) << a->text().toStdString();
            anyEnabled = anyEnabled || a->isEnabled();
        }
        EXPECT_EQ(titles, (QStringList{QStringLiteral("1Password…"), QStringLiteral("LastPass…"),
                                       QStringLiteral("Kelva…")}));
        return anyEnabled || exportAction->isEnabled() || exportFolderAction->isEnabled();
    };

    // Nothing to import into or export from while locked.
    EXPECT_FALSE(menuState());
    ASSERT_TRUE(f.unlock(*window, password));
    EXPECT_TRUE(menuState());
    EXPECT_TRUE(exportAction->isEnabled());
    EXPECT_TRUE(exportFolderAction->isEnabled());

    // The chosen importer and the export reach the driver, which asks for the file.
    menu->actions().at(1)->trigger();
    auto *chooser = window->window()->findChild<QFileDialog *>(QStringLiteral("importFileDialog"));
    ASSERT_TRUE(chooser);
    EXPECT_TRUE(chooser->windowTitle().contains(QStringLiteral("LastPass")));
    chooser->reject();
    exportAction->trigger();
    auto *saver = window->window()->findChild<QFileDialog *>(QStringLiteral("exportFileDialog"));
    ASSERT_TRUE(saver);
    saver->reject();

    window->lock();
    EXPECT_FALSE(menuState());
}

TEST(AppDelegate, EditAddressSelectsTheItemNowOrAfterTheUnlock)
{
    ShellFixture f;
    const QString folder = freshShellFolder(QStringLiteral("edit"));
    const QString password = QStringLiteral("correct horse battery");
    f.createDatabase(folder, password);
    f.useFolder(folder);
    VHAppDelegate delegate;
    auto window = f.makeWindow(&delegate);
    delegate.setWindow(window.get());
    ASSERT_TRUE(f.unlock(*window, password));

    VHItemPtr item;
    VHItemPtr other;
    // A stored folder (Favorites lists only favourite items, whatever its children are).
    const VHItemPtr folderItem = folderOfType(*f.store, VHFolderTypeWebLogins);
    ASSERT_TRUE(folderItem);
    item = VHItem::itemWithTitle(QStringLiteral("Bank"), 1001);
    item->setParentItem(folderItem);
    other = VHItem::itemWithTitle(QStringLiteral("Mail"), 1001);
    other->setParentItem(folderItem);
    ASSERT_TRUE(f.store->saveItems({item, other}));
    window->databaseUpdated();

    // Unlocked: a lower-case address (as URL parsers give it) selects and edits.
    delegate.handleURL(QUrl(QStringLiteral("kelvaedit://") + item->uuid().toLower()));
    // The lists fill off the GUI thread: the rows, and so the selection, come a little later.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window->itemView()->selectedUuid() == item->uuid(); }));
    EXPECT_EQ(window->itemView()->selectedItem()->uuid(), item->uuid());
    EXPECT_EQ(window->sidebarView()->selectedItem()->uuid(), folderItem->uuid());
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return window->browseState().editing(); }));

    // Locked: the last of two addresses wins after the unlock.
    window->detailView()->cancel();
    window->lock();
    delegate.handleURL(QUrl(QStringLiteral("kelvaedit://") + item->uuid()));
    delegate.handleURL(QUrl(QStringLiteral("kelvaedit://") + other->uuid()));
    EXPECT_EQ(delegate.editableUUID(), other->uuid());
    ASSERT_TRUE(f.unlock(*window, password));
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return window->itemView()->selectedUuid() == other->uuid(); }));
    EXPECT_TRUE(delegate.editableUUID().isEmpty());

    // The address of the item being edited changes nothing, and leaves no
    // mark behind that would open it for editing again after the edit ends.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window->browseState().isBeingEdited(other->uuid()); }));
    delegate.handleURL(QUrl(QStringLiteral("kelvaedit://") + other->uuid().toLower()));
    EXPECT_TRUE(window->browseState().isBeingEdited(other->uuid()));
    EXPECT_FALSE(window->browseState().editsWhenShown(other->uuid()));
    window->detailView()->cancel();
    ASSERT_FALSE(window->browseState().editing());
    window->databaseUpdated();
    TestEnvironment::waitUntil([] { return false; }, 300);
    EXPECT_FALSE(window->browseState().editing());

    // Not a uuid: nothing is selected, nothing pending.
    delegate.handleURL(QUrl(QStringLiteral("kelvaedit://not-a-uuid")));
    EXPECT_TRUE(delegate.editableUUID().isEmpty());
    EXPECT_EQ(window->itemView()->selectedItem()->uuid(), other->uuid());
}

// A second start asks the running program to show its window: a minimized one
// comes back as it was (maximized stays maximized) and is the active window.
TEST(AppDelegate, ReopenBringsBackAMinimizedWindow)
{
    ShellFixture f;
    const QString folder = freshShellFolder(QStringLiteral("reopen"));
    f.createDatabase(folder, QStringLiteral("reopen password"));
    f.useFolder(folder);
    VHAppDelegate delegate;
    auto window = f.makeWindow(&delegate);
    delegate.setWindow(window.get());
    window->showWindow();
    QWidget *shown = window->window();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return shown->isVisible(); }));

    for (const Qt::WindowStates before : {Qt::WindowStates(Qt::WindowNoState), Qt::WindowStates(Qt::WindowMaximized)}) {
        shown->setWindowState(before | Qt::WindowMinimized);
        ASSERT_TRUE(shown->isMinimized());
        delegate.applicationShouldHandleReopen();
        EXPECT_FALSE(shown->isMinimized());
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->windowState() & Qt::WindowMaximized, before & Qt::WindowMaximized);
        shown->setWindowState(Qt::WindowNoState);
    }
}
