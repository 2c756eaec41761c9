// The item list without a window: a store, the browse state and the sidebar's
// presenter are all it needs. What another pane decides reaches it through the
// state, and what it decides goes there.
#include "ShellFixture.h"
#include "TestEnvironment.h"
#include "VHBrowseState.h"
#include "VHDatabase.h"
#include "VHItemListModel.h"
#include "VHItemView.h"
#include "VHSidebarPresenter.h"
#include "VHTypes.h"

#include <QAction>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class ItemListWithoutWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        f.store->setStorageType(VHDatabaseStorageTypeDropbox);
        f.store->setStorageURL(freshShellFolder(s("list-state")));
        ASSERT_TRUE(f.store->setupDefaultDatabaseWithPassword(s("pw for the list")));
        {
            std::lock_guard locked(*f.store);
            for (const VHItemPtr &folder : f.store->folderItems()) {
                if (folder->type() == VHFolderTypeWebLogins)
                    logins = folder;
                if (folder->type() == VHFolderTypeNotes)
                    notes = folder;
            }
        }
        ASSERT_TRUE(logins && notes);
        folders = std::make_unique<VHSidebarPresenter>(*f.store);
        list = std::make_unique<VHItemView>(f.services(), state, *folders);
    }

    VHItemPtr save(const VHItemPtr &folder, const char *title, qint64 type)
    {
        VHItemPtr item = VHItem::itemWithTitle(s(title), type);
        item->setParentItem(folder);
        EXPECT_TRUE(f.store->saveItem(item));
        return item;
    }

    QStringList titles()
    {
        QStringList shown;
        for (const VHItemRow &row : list->presenter().model().rows())
            shown.append(row.title());
        return shown;
    }

    bool listed(const QStringList &expected)
    {
        return TestEnvironment::waitUntil([&] { return titles() == expected; });
    }

    void select(const VHItemPtr &folder)
    {
        state.setFolder({folder->uuid(), folder->type()});
    }

    ShellFixture f;
    VHBrowseState state;
    VHItemPtr logins, notes;
    std::unique_ptr<VHSidebarPresenter> folders;
    std::unique_ptr<VHItemView> list;
};

} // namespace

TEST_F(ItemListWithoutWindow, ListsTheStatesFolderAndSearchAndRefillsOnAnnouncedWrites)
{
    save(logins, "Bank", VHItemTypeWebLogin);
    save(notes, "Shopping", VHItemTypeNote);
    select(logins);
    ASSERT_TRUE(listed({s("Bank")}));
    select(notes);
    ASSERT_TRUE(listed({s("Shopping")}));

    // A write the store makes is listed once a pane announces it; the store's
    // own notices are the window's business and do not reach the list here.
    save(notes, "Recipes", VHItemTypeNote);
    state.announceStoreWritten({});
    EXPECT_TRUE(listed({s("Recipes"), s("Shopping")}));

    // The search row lists by the state's text, and follows it as it changes.
    state.setSearchText(s("ban"));
    state.setFolder({s("7A6F0000-0000-4000-8000-00000000A11C"), VHFolderTypeSearchResults});
    EXPECT_TRUE(listed({s("Bank")}));
    state.setSearchText(s("re"));
    EXPECT_TRUE(listed({s("Recipes")}));

    // The order is the state's too, saved for the next start.
    select(notes);
    ASSERT_TRUE(listed({s("Recipes"), s("Shopping")}));
    list->sortByTitle();
    list->sortDescendingOrder();
    EXPECT_EQ(state.sortKey(), VHSortKey::Title);
    EXPECT_TRUE(state.sortDescending());
    EXPECT_TRUE(listed({s("Shopping"), s("Recipes")}));
    EXPECT_TRUE(f.defaults->integerValue(s("ItemViewSortingDescending")) != 0);
}

TEST_F(ItemListWithoutWindow, TheItemBeingEditedElsewhereIsNeitherRenamedNorTrashedHere)
{
    const VHItemPtr bank = save(logins, "Bank", VHItemTypeWebLogin);
    select(logins);
    ASSERT_TRUE(listed({s("Bank")}));
    list->selectItemWithUID(bank->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return list->selectedUuid() == bank->uuid(); }));
    // The list says what it selected, for the other panes.
    EXPECT_EQ(state.selectedItem(), bank->uuid());

    const auto trashEnabledInMenu = [&] {
        QMenu menu;
        list->fillContextMenu(&menu, list->presenter().selectedRows());
        auto *trash = menu.findChild<QAction *>(s("contextMoveToTrashAction"));
        return trash && trash->isEnabled();
    };
    struct Case
    {
        const char *what;
        QString edited;
        bool editing;
        bool free; // rename and trash allowed
    };
    const Case cases[] = {
        {"shown, not edited", bank->uuid(), false, true},
        {"edited", bank->uuid(), true, false},
        {"another item edited", s("7A6F0000-0000-4000-8000-0000000000ED"), true, false},
        {"the edit ended", bank->uuid(), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        state.setEdit(c.edited, c.editing, false);
        // The row of the edited item alone keeps its title; while any edit is
        // open, Move to Trash in the menus waits for it.
        EXPECT_EQ(list->canRenameItem(), c.free || c.edited != bank->uuid());
        EXPECT_EQ(list->canMoveToTrash(), c.free);
        EXPECT_EQ(trashEnabledInMenu(), c.free || c.edited != bank->uuid());
    }
}

TEST_F(ItemListWithoutWindow, TrashingTheUnsavedNewItemAsksTheEditorToDropIt)
{
    const VHItemPtr bank = save(logins, "Bank", VHItemTypeWebLogin);
    select(logins);
    ASSERT_TRUE(listed({s("Bank")}));
    list->selectItemWithUID(bank->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return list->selectedUuid() == bank->uuid(); }));
    QSignalSpy dropAsked(list.get(), &VHItemView::newItemTrashed);
    QSignalSpy written(&state, &VHBrowseState::storeWritten);

    // Until the editor has it open for editing it cannot go.
    state.setNewItem({s("7A6F0000-0000-4000-8000-00000000000E"), VHItemTypeWebLogin, s("New")});
    EXPECT_FALSE(list->canMoveToTrash());
    state.setEdit(s("7A6F0000-0000-4000-8000-00000000000E"), true, false);
    EXPECT_TRUE(list->canMoveToTrash());
    list->moveToTrash();
    EXPECT_EQ(dropAsked.count(), 1);
    // Never stored, so nothing was written: the selected stored item stays.
    EXPECT_EQ(written.count(), 0);
    EXPECT_TRUE(listed({s("Bank")}));
}
