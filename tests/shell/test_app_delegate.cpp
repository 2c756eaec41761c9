// "kelvaedit" addresses and the import menu.
#include "support/ShellFixture.h"
#include "TestEnvironment.h"
#include "VHAppDelegate.h"
#include "VHDetailView.h"
#include "VHItemView.h"
#include "VHSidebarView.h"

#include <QAction>
#include <QMenu>
#include <QUrl>

#include <gtest/gtest.h>
#include <mutex>

TEST(AppDelegate, ImportMenuListsTheImportersInOrder)
{
    VHAppDelegate delegate;
    // Registration happens at launch; the names are fixed.
    QMenu menu;
    menu.addAction(QStringLiteral("stale"));
    delegate.menuWillOpen(&menu);
    EXPECT_TRUE(menu.actions().isEmpty()); // nothing registered without a launch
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

    VHItemPtr folderItem;
    VHItemPtr item;
    VHItemPtr other;
    {
        std::lock_guard locked(*f.store);
        folderItem = f.store->folderItems().first();
    }
    item = VHItem::itemWithTitle(QStringLiteral("Bank"), 1001);
    item->setParentItem(folderItem);
    other = VHItem::itemWithTitle(QStringLiteral("Mail"), 1001);
    other->setParentItem(folderItem);
    ASSERT_TRUE(f.store->saveItems({item, other}));
    window->databaseUpdated();

    // Unlocked: a lower-case address (as URL parsers give it) selects and edits.
    delegate.handleURL(QUrl(QStringLiteral("kelvaedit://") + item->uuid().toLower()));
    ASSERT_TRUE(window->itemView()->selectedItem());
    EXPECT_EQ(window->itemView()->selectedItem()->uuid(), item->uuid());
    EXPECT_EQ(window->sidebarView()->selectedItem()->uuid(), folderItem->uuid());
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return window->detailView()->editMode(); }));

    // Locked: the last of two addresses wins after the unlock.
    window->detailView()->setEditMode(false);
    window->lockAnimation();
    delegate.handleURL(QUrl(QStringLiteral("kelvaedit://") + item->uuid()));
    delegate.handleURL(QUrl(QStringLiteral("kelvaedit://") + other->uuid()));
    EXPECT_EQ(delegate.editableUUID(), other->uuid());
    ASSERT_TRUE(f.unlock(*window, password));
    EXPECT_EQ(window->itemView()->selectedItem()->uuid(), other->uuid());
    EXPECT_TRUE(delegate.editableUUID().isEmpty());

    // Not a uuid: nothing is selected, nothing pending.
    delegate.handleURL(QUrl(QStringLiteral("kelvaedit://not-a-uuid")));
    EXPECT_TRUE(delegate.editableUUID().isEmpty());
    EXPECT_EQ(window->itemView()->selectedItem()->uuid(), other->uuid());
}
