// The item list without a window: a store, the browse state and the sidebar's
// presenter are all it needs. What another pane decides reaches it through the
// state, and what it decides goes there.
#include "FolderOfType.h"
#include "ShellFixture.h"
#include "TestEnvironment.h"
#include "VHBrowseState.h"
#include "VHDatabase.h"
#include "VHDetailPresenter.h"
#include "VHDetailView.h"
#include "VHItemDetailView.h"
#include "VHItemListModel.h"
#include "VHItemView.h"
#include "VHRowSelection.h"
#include "VHSidebarPresenter.h"
#include "VHTypes.h"
#include "VHWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <ostream>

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
        logins = folderOfType(*f.store, VHFolderTypeWebLogins);
        notes = folderOfType(*f.store, VHFolderTypeNotes);
        ASSERT_TRUE(logins && notes);
        folders = std::make_unique<VHSidebarPresenter>(*f.store);
        list = std::make_unique<VHItemView>(VHItemView::Services{.store = *f.store,
                                                                  .defaults = *f.defaults,
                                                                  .previewCache = *f.previewCache,
                                                                  .passwordClipboard = *f.clipboard,
                                                                  .urlOpener = f.urlOpener},
                                            state, *folders);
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

// The list and the detail pane side by side, joined as the window joins them
// (VHWindow::connectPanes; the window selects the edited item again after a
// cancelled question through the sidebar, here the list selects it) and
// otherwise through the state alone.
class NewItemAcrossPanes : public ItemListWithoutWindow
{
protected:
    void SetUp() override
    {
        ItemListWithoutWindow::SetUp();
        detail = std::make_unique<VHDetailView>(
            VHDetailView::Services{.store = *f.store, .defaults = *f.defaults, .previewCache = *f.previewCache},
            state);
        detail->view()->resize(600, 500);
        detail->view()->show();
        VHWindow::connectPanes(state, *list, *detail);
        QObject::connect(detail.get(), &VHDetailView::reselectRequested, list.get(), &VHItemView::selectItemWithUID);
        bank = save(logins, "Bank", VHItemTypeWebLogin);
        select(logins);
        ASSERT_TRUE(listed({s("Bank")}));
    }

    // Makes a web login as "+" does, waits until the detail pane edits it and
    // types `title` there; answers its uuid.
    QString makeNewItem(const char *title)
    {
        list->addItemWithType(VHItemTypeWebLogin, s("Web Login"));
        EXPECT_TRUE(TestEnvironment::waitUntil([&] {
            const VHItemPtr shown = detail->item();
            return shown && shown->isNewItem() && state.editing() && !detail->presenter()->isLoading();
        }));
        detail->presenter()->setTitle(s(title));
        return state.newItem().uuid;
    }

    // Selects the stored Bank and opens it in edit mode in the detail pane.
    void editBank()
    {
        list->selectItemWithUID(bank->uuid());
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            return detail->item() && detail->item()->uuid() == bank->uuid() && !detail->presenter()->isLoading();
        }));
        detail->edit();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state.editing(); }));
    }

    bool stored(const QString &uuid)
    {
        std::lock_guard locked(*f.store);
        return f.store->itemWithUID(uuid) != nullptr;
    }

    VHItemPtr bank;
    std::unique_ptr<VHDetailView> detail;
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
        list->menus().fillContextMenu(&menu, list->presenter().selectedRows());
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
        state.setEdit({.item = c.edited, .editing = c.editing});
        // The row of the edited item alone keeps its title; while any edit is
        // open, Move to Trash in the menus waits for it.
        EXPECT_EQ(list->renamer().canRenameItem(), c.free || c.edited != bank->uuid());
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
    state.setEdit({.item = s("7A6F0000-0000-4000-8000-00000000000E"), .editing = true});
    EXPECT_TRUE(list->canMoveToTrash());
    list->moveToTrash();
    EXPECT_EQ(dropAsked.count(), 1);
    // Never stored, so nothing was written: the selected stored item stays.
    EXPECT_EQ(written.count(), 0);
    EXPECT_TRUE(listed({s("Bank")}));
}

TEST_F(NewItemAcrossPanes, TheNewItemIsListedWithItsTitleAsTypedAndASaveLeavesOneStoredRow)
{
    const QString uuid = makeNewItem("Allotment");
    ASSERT_FALSE(uuid.isEmpty());
    EXPECT_EQ(state.newItem(), (VHBrowseState::NewItem{uuid, VHItemTypeWebLogin, s("Allotment"), logins->uuid()}));
    // Its row has the title typed in the detail pane, sorted by it, and stays
    // selected; nothing is written yet.
    EXPECT_TRUE(listed({s("Allotment"), s("Bank")}));
    EXPECT_TRUE(list->presenter().model().rowAt(0).isNewItem());
    EXPECT_EQ(list->selectedUuid(), uuid);
    EXPECT_FALSE(stored(uuid));

    QSignalSpy written(&state, &VHBrowseState::storeWritten);
    detail->save();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state.newItem().isNull() && !state.editing(); }));
    ASSERT_FALSE(written.isEmpty());
    EXPECT_EQ(written.first().first().toStringList(), QStringList{uuid});
    // The store's row stands in its place: one row of it, still selected.
    EXPECT_TRUE(TestEnvironment::waitUntil([&] {
        const VHItemRows rows = list->presenter().model().rows();
        return rows.size() == 2 && rows.at(0).uuid() == uuid && !rows.at(0).isNewItem();
    }));
    EXPECT_EQ(titles(), (QStringList{s("Allotment"), s("Bank")}));
    EXPECT_EQ(list->selectedUuid(), uuid);
    EXPECT_FALSE(detail->item()->isNewItem());
    std::lock_guard locked(*f.store);
    const VHItemPtr saved = f.store->itemWithUID(uuid);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title(), s("Allotment"));
    EXPECT_EQ(saved->parentItem(), logins);
    EXPECT_EQ(saved->fields().value(s("autoLogin")), QJsonValue(true));
}

TEST_F(NewItemAcrossPanes, DroppingTheNewItemTakesItsRowAwayAtOnceAndWritesNothing)
{
    const auto question = [&] { return detail->question(); };
    struct Case
    {
        const char *what;
        std::function<void()> drop;
    };
    const Case cases[] = {
        {"Escape in the detail pane", [&] { QTest::keyClick(detail->itemDetailView(), Qt::Key_Escape); }},
        {"Move to Trash in the list", [&] { list->moveToTrash(); }},
        {"Don't Save when another row is selected",
         [&] {
             list->selectItemWithUID(bank->uuid());
             ASSERT_TRUE(question());
             question()->findChild<QAbstractButton *>(s("dontSaveButton"))->click();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString uuid = makeNewItem("Draft");
        ASSERT_TRUE(listed({s("Bank"), s("Draft")}));
        QSignalSpy written(&state, &VHBrowseState::storeWritten);
        c.drop();
        EXPECT_EQ(titles(), QStringList{s("Bank")});
        EXPECT_TRUE(state.newItem().isNull());
        EXPECT_FALSE(state.editing());
        QTest::qWait(50);
        EXPECT_EQ(titles(), QStringList{s("Bank")});
        EXPECT_EQ(written.count(), 0);
        EXPECT_FALSE(stored(uuid));
    }
}

TEST_F(NewItemAcrossPanes, EscapeOnTheQuestionKeepsTheNewItemAsItWas)
{
    const QString uuid = makeNewItem("Draft");
    ASSERT_TRUE(listed({s("Bank"), s("Draft")}));
    list->selectItemWithUID(bank->uuid());
    ASSERT_TRUE(detail->question());
    QTest::keyClick(detail->question(), Qt::Key_Escape);
    // Neither saved nor dropped: still edited, listed, and selected again.
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return list->selectedUuid() == uuid; }));
    EXPECT_EQ(state.newItem(), (VHBrowseState::NewItem{uuid, VHItemTypeWebLogin, s("Draft"), logins->uuid()}));
    EXPECT_TRUE(state.editing());
    EXPECT_EQ(titles(), (QStringList{s("Bank"), s("Draft")}));
    EXPECT_FALSE(stored(uuid));
}

// "+" over unsaved changes asks about them, as selecting another row does, and
// the new item comes only once they are saved or thrown away: before, it took
// the place of a new item being edited, and what was typed there was gone.
namespace {

struct UnsavedCase
{
    const char *what;
    bool editingNewItem; // else the stored Bank, retitled
    const char *answer; // a button's name, or "escape" or "close"
    bool keptEditing;
};

void PrintTo(const UnsavedCase &c, std::ostream *out)
{
    *out << c.what;
}

class NewItemOverUnsavedChanges : public NewItemAcrossPanes, public ::testing::WithParamInterface<UnsavedCase>
{
};

} // namespace

TEST_P(NewItemOverUnsavedChanges, AsksFirstAndMakesItOnlyOnceTheChangesAreSettled)
{
    const UnsavedCase &c = GetParam();
    const QString newTitle = s("Web Login");
    QString edited;
    if (c.editingNewItem) {
        edited = makeNewItem("Draft");
    } else {
        ASSERT_NO_FATAL_FAILURE(editBank());
        detail->presenter()->setTitle(s("Bank 2"));
        detail->presenter()->setChanged(true);
        edited = bank->uuid();
    }
    ASSERT_TRUE(state.unsavedChanges());
    const QStringList before = titles();

    list->addItemWithType(VHItemTypeWebLogin, newTitle);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return detail->question() != nullptr; }));
    // Nothing is made while the question is open: the edited item is listed,
    // selected and edited as it was.
    EXPECT_EQ(titles(), before);
    EXPECT_EQ(list->selectedUuid(), edited);
    EXPECT_EQ(detail->item()->uuid(), edited);
    EXPECT_EQ(state.newItem().isNull(), !c.editingNewItem);

    const QString answer = s(c.answer);
    if (answer == s("escape"))
        QTest::keyClick(detail->question(), Qt::Key_Escape);
    else if (answer == s("close"))
        detail->question()->close();
    else
        detail->question()->findChild<QAbstractButton *>(answer)->click();

    if (c.keptEditing) {
        QTest::qWait(50);
        EXPECT_EQ(titles(), before);
        EXPECT_EQ(list->selectedUuid(), edited);
        EXPECT_EQ(detail->item()->uuid(), edited);
        EXPECT_TRUE(state.editing());
        EXPECT_TRUE(state.unsavedChanges());
        EXPECT_TRUE(state.waitingNewItem().isNull());
        EXPECT_EQ(state.newItem().isNull(), !c.editingNewItem);
        EXPECT_EQ(detail->presenter()->title(), c.editingNewItem ? s("Draft") : s("Bank 2"));
        if (c.editingNewItem)
            EXPECT_FALSE(stored(edited));
        return;
    }
    // The new item is made: listed, selected and edited.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        const VHItemPtr shown = detail->item();
        return shown && shown->isNewItem() && shown->uuid() != edited && state.editing()
            && !detail->presenter()->isLoading();
    }));
    const bool saved = answer == s("saveButton");
    QStringList expected{c.editingNewItem || !saved ? s("Bank") : s("Bank 2"), newTitle};
    if (c.editingNewItem && saved)
        expected.insert(1, s("Draft"));
    EXPECT_TRUE(listed(expected));
    EXPECT_EQ(list->selectedUuid(), state.newItem().uuid);
    EXPECT_EQ(state.newItem().title, newTitle);
    EXPECT_TRUE(state.waitingNewItem().isNull());
    std::lock_guard locked(*f.store);
    if (c.editingNewItem)
        EXPECT_EQ(f.store->itemWithUID(edited) != nullptr, saved);
    else
        EXPECT_EQ(f.store->itemWithUID(edited)->title(), saved ? s("Bank 2") : s("Bank"));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, NewItemOverUnsavedChanges,
    ::testing::Values(UnsavedCase{"NewItemEscape", true, "escape", true},
                      UnsavedCase{"NewItemClosed", true, "close", true},
                      UnsavedCase{"NewItemDontSave", true, "dontSaveButton", false},
                      UnsavedCase{"NewItemSave", true, "saveButton", false},
                      UnsavedCase{"StoredItemEscape", false, "escape", true},
                      UnsavedCase{"StoredItemDontSave", false, "dontSaveButton", false},
                      UnsavedCase{"StoredItemSave", false, "saveButton", false}),
    [](const ::testing::TestParamInfo<UnsavedCase> &info) { return std::string(info.param.what); });

// Without unsaved changes there is nothing to ask: an item open in edit mode and
// untouched gives way to the new item at once.
TEST_F(NewItemAcrossPanes, NewItemOverAnUntouchedEditComesAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(editBank());
    ASSERT_FALSE(state.unsavedChanges());
    list->addItemWithType(VHItemTypeWebLogin, s("Web Login"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        const VHItemPtr shown = detail->item();
        return shown && shown->isNewItem() && state.editing();
    }));
    EXPECT_FALSE(detail->question());
    EXPECT_TRUE(listed({s("Bank"), s("Web Login")}));
}

// Each key typed in the new item's title shows in its row at once, in place,
// and the row moves to where the title sorts once the typing pauses.
TEST_F(NewItemAcrossPanes, ATypedTitleShowsInItsRowAtOnceAndSortsAfterAPause)
{
    const QString uuid = makeNewItem("Draft");
    ASSERT_TRUE(listed({s("Bank"), s("Draft")}));
    for (const char *typed : {"A", "Aa", "Aar"}) {
        detail->presenter()->setTitle(s(typed));
        // No event served in between: the row shows it already, where it was.
        EXPECT_EQ(titles(), (QStringList{s("Bank"), s(typed)}));
    }
    EXPECT_TRUE(listed({s("Aar"), s("Bank")}));
    EXPECT_EQ(list->selectedUuid(), uuid);
}

// One row replaced in place, unless the rows are shared (a refill's worker
// holds them), where it would copy them all: then nothing changes.
TEST(BrowseState, AWriteStoredTheNewItemOnlyWhenItNamesIt)
{
    const QString uuid = s("5A1B2C3D-0000-4000-8000-00000000000A");
    struct Case
    {
        QStringList written;
        QString newItem;
        bool stored;
    };
    const Case cases[] = {
        {{uuid}, uuid, true},
        {{s("other"), uuid.toLower()}, uuid, true}, // uuids compare without case
        {{s("other")}, uuid, false},
        {{}, uuid, false},           // a write naming nothing (the other program's) stored nothing of ours
        {{s(""), uuid}, QString(), false}, // no new item: nothing to store
    };
    for (const Case &c : cases)
        EXPECT_EQ(VHBrowseState::writeStored(c.written, c.newItem), c.stored) << c.written.join(u',').toStdString();

    // The state applies the same rule: the write is heard while it is still
    // the new item, then it is no longer new.
    VHBrowseState state;
    state.setNewItem({uuid, VHItemTypeNote, s("Note")});
    bool newDuringWrite = false;
    QObject::connect(&state, &VHBrowseState::storeWritten, &state, [&] { newDuringWrite = state.isNewItem(uuid); });
    state.announceStoreWritten({s("other")});
    EXPECT_FALSE(state.newItem().isNull());
    state.announceStoreWritten({uuid.toLower()});
    EXPECT_TRUE(newDuringWrite);
    EXPECT_TRUE(state.newItem().isNull());
}

TEST(BrowseState, AnEditAddressOpensItsItemOnceWhenShownAndOnceAfterTheUnlock)
{
    VHBrowseState state;
    const QString uuid = s("5A1B2C3D-0000-4000-8000-00000000000B");
    state.setEditAddress(uuid);
    EXPECT_EQ(state.editAddress(), uuid);
    EXPECT_FALSE(state.editsWhenShown(uuid)); // not before the window selected it
    state.markEditWhenShown(true);
    EXPECT_FALSE(state.takeEditWhenShown(s("another")));
    EXPECT_TRUE(state.takeEditWhenShown(uuid.toLower()));
    EXPECT_FALSE(state.takeEditWhenShown(uuid)); // used up: no mark left behind
    // The unlock takes it once more, then nothing waits.
    EXPECT_EQ(state.takeEditAddressAtUnlock(), uuid);
    EXPECT_TRUE(state.editAddress().isEmpty());
    EXPECT_TRUE(state.takeEditAddressAtUnlock().isEmpty());
    // An empty address forgets the mark too.
    state.setEditAddress(uuid);
    state.markEditWhenShown(true);
    state.setEditAddress({});
    EXPECT_FALSE(state.editsWhenShown(uuid));
    state.markEditWhenShown(true); // no address: nothing to mark
    EXPECT_FALSE(state.takeEditWhenShown(uuid));
}

TEST(ItemListModel, ReplacesOneRowInPlaceOnlyWhileItsRowsAreNotShared)
{
    VHItemListModel model;
    VHItemRows rows;
    for (const char *title : {"Bank", "Mail"}) {
        VHItemRow::Source source;
        source.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        source.title = s(title);
        source.type = VHItemTypeWebLogin;
        rows.append(VHItemRow(source));
    }
    model.setRows(rows);
    rows = VHItemRows();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const quint64 version = model.version();
    {
        const VHItemRows held = model.rows();
        EXPECT_FALSE(model.replaceRow(1, model.rowAt(1).withTitle(s("Post"))));
        EXPECT_EQ(held.at(1).title(), s("Mail"));
        EXPECT_EQ(model.rowAt(1).title(), s("Mail"));
    }
    // Not another item's row, nor a row that is not there.
    EXPECT_FALSE(model.replaceRow(0, model.rowAt(1).withTitle(s("Post"))));
    EXPECT_FALSE(model.replaceRow(2, model.rowAt(1).withTitle(s("Post"))));
    EXPECT_EQ(changed.count(), 0);

    EXPECT_TRUE(model.replaceRow(1, model.rowAt(1).withTitle(s("Post"))));
    EXPECT_EQ(model.rowAt(1).title(), s("Post"));
    EXPECT_EQ(model.rowAt(0).title(), s("Bank"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 1);
    // Changes worked out from the rows before are worked out again.
    EXPECT_GT(model.version(), version);
}

// A new item given up leaves the list at once, its row taken out in place:
// nothing else changed, so no refill copies and compares the whole list. The
// selection goes to the row after it, as a refill without it would leave it.
TEST_F(NewItemAcrossPanes, ADroppedNewItemLeavesTheListInPlace)
{
    save(logins, "Mail", VHItemTypeWebLogin);
    list->update();
    ASSERT_TRUE(listed({s("Bank"), s("Mail")}));
    const QString uuid = makeNewItem("Draft");
    ASSERT_TRUE(listed({s("Bank"), s("Draft"), s("Mail")}));
    ASSERT_TRUE(list->presenter().fetcher().waitIdle());
    EXPECT_EQ(list->selectedUuid(), uuid);
    QSignalSpy removed(&list->presenter().model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&list->presenter().model(), &QAbstractItemModel::modelReset);
    detail->cancel();
    // No event served in between: the row is gone already, and nothing refills.
    EXPECT_EQ(titles(), (QStringList{s("Bank"), s("Mail")}));
    EXPECT_FALSE(list->presenter().fetcher().isBusy());
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(list->selectedItem()->title(), s("Mail"));
}

// One row taken out in place, unless the rows are shared (a refill's worker
// holds them): then nothing changes.
TEST(ItemListModel, DropsOneRowInPlaceOnlyWhileItsRowsAreNotShared)
{
    VHItemListModel model;
    VHRowSelection selection(model);
    VHItemRows rows;
    for (const char *title : {"Bank", "Draft", "Mail"}) {
        VHItemRow::Source source;
        source.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        source.title = s(title);
        source.type = VHItemTypeWebLogin;
        rows.append(VHItemRow(source));
    }
    selection.setRows(rows, selection.contentEpoch());
    rows = VHItemRows();
    selection.selectUuid(model.rowAt(2).uuid());
    QSignalSpy announced(&selection, &VHRowSelection::selectionChanged);
    const quint64 version = model.version();
    {
        const VHItemRows held = model.rows();
        EXPECT_FALSE(selection.dropRow(1));
        EXPECT_EQ(model.rowCount(), 3);
    }
    EXPECT_FALSE(selection.dropRow(3));
    EXPECT_EQ(announced.count(), 0);

    // An unselected row: the selection stays on its row.
    ASSERT_TRUE(selection.dropRow(1));
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.rowAt(1).title(), s("Mail"));
    EXPECT_EQ(selection.selectedRow(), 1);
    EXPECT_EQ(announced.count(), 0);
    EXPECT_GT(model.version(), version);
    // The selected last row: the one before it is selected, and said once.
    ASSERT_TRUE(selection.dropRow(1));
    EXPECT_EQ(selection.selectedRow(), 0);
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced.first().at(0).toString(), model.rowAt(0).uuid());
}
