// The panes of the real main window, driven as a user without a mouse and as an
// assistive technology would drive them.
#include "BrowseWindow.h"
#include "GenerousWait.h"
#include "TestEnvironment.h"
#include "VHBroadcasterWindow.h"
#include "VHDetailPresenter.h"
#include "VHDetailView.h"
#include "VHItemView.h"
#include "VHRowListModel.h"
#include "VHSidebarView.h"
#include "VHTypes.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <mutex>

TEST(BrowseWindow, TheKeyboardAloneChoosesAFolderAndAnItem)
{
    OpenWindow w;
    const VHItemPtr logins = w.folderOfType(VHFolderTypeWebLogins);
    VHItemList made;
    for (const char *title : {"alpha", "beta", "gamma"}) {
        VHItemPtr item = VHItem::itemWithTitle(QString::fromUtf8(title), VHItemTypeWebLogin);
        item->setParentItem(logins);
        made.append(item);
    }
    ASSERT_TRUE(w.f.store->saveItems(made));
    w.window->databaseUpdated();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.folders()->model()->rowCount() == 9; }));

    // Into the folder list (its cursor on Web Logins, the first folder, which
    // new settings open on), up to Favorites and down again.
    // The folder list is a Tab stop after the search field.
    w.window->window()->activateWindow();
    QLineEdit *search = w.window->sidebarView()->searchField();
    search->setFocus();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return search->hasFocus(); }));
    QTest::keyClick(search, Qt::Key_Tab);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.folders()->hasFocus(); }));
    EXPECT_EQ(w.window->sidebarView()->selectedUuid(), logins->uuid());
    QTest::keyClick(w.folders(), Qt::Key_Up);
    ASSERT_TRUE(w.window->sidebarView()->selectedItem());
    EXPECT_EQ(w.window->sidebarView()->selectedItem()->type(), VHFolderTypeFavorites);
    QTest::keyClick(w.folders(), Qt::Key_Down);
    EXPECT_EQ(w.window->sidebarView()->selectedUuid(), logins->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 3; }));
    EXPECT_TRUE(
        TestEnvironment::waitUntil([&] { return !w.window->itemView()->placeholderTextfield()->isVisible(); },
            TestEnvironment::GenerousWaitMs));

    // Past the sidebar's New Folder button to the item list, and the first item
    // goes into the detail pane.
    QTest::keyClick(w.folders(), Qt::Key_Tab);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.window->sidebarView()->addButton()->hasFocus(); }));
    QTest::keyClick(w.window->sidebarView()->addButton(), Qt::Key_Tab);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->hasFocus(); }));
    QTest::keyClick(w.items(), Qt::Key_Home);
    QTest::keyClick(w.items(), Qt::Key_Down);
    EXPECT_EQ(w.window->itemView()->selectedUuid(), made.at(1)->uuid());
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return w.shownInDetail() == made.at(1)->uuid(); }));
}

TEST(BrowseWindow, ASelectionMadeThroughTheAccessibilityInterfaceMovesTheWindow)
{
    OpenWindow w;
    const VHItemPtr notes = w.folderOfType(VHFolderTypeNotes);
    VHItemList made;
    for (const char *title : {"one", "three", "two"}) {
        VHItemPtr item = VHItem::itemWithTitle(QString::fromUtf8(title), VHItemTypeNote);
        item->setParentItem(notes);
        made.append(item);
    }
    ASSERT_TRUE(w.f.store->saveItems(made));
    w.window->databaseUpdated();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.folders()->model()->rowCount() == 9; }));

    // What the accessibility bus does for a screen reader's "select": the
    // table interface selects a row, without moving the current row itself.
    QAccessibleInterface *folderList = QAccessible::queryAccessibleInterface(w.folders());
    ASSERT_TRUE(folderList && folderList->tableInterface());
    const int notesRow = w.window->sidebarView()->presenter().model().rowOfUuid(notes->uuid());
    ASSERT_TRUE(folderList->tableInterface()->selectRow(notesRow));
    EXPECT_EQ(w.window->sidebarView()->selectedUuid(), notes->uuid());
    EXPECT_EQ(w.folders()->currentIndex().row(), notesRow);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 3; }));

    QAccessibleInterface *itemList = QAccessible::queryAccessibleInterface(w.items());
    ASSERT_TRUE(itemList && itemList->tableInterface());
    ASSERT_TRUE(itemList->tableInterface()->selectRow(2)); // "two", by title order
    EXPECT_EQ(w.window->itemView()->selectedUuid(), made.at(2)->uuid());
    EXPECT_EQ(w.items()->currentIndex().row(), 2);
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return w.shownInDetail() == made.at(2)->uuid(); }));
    // The row reads as selected to the assistive technology too.
    QAccessibleInterface *cell = itemList->tableInterface()->cellAt(2, 0);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->state().selected);
    EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("two"));
}

TEST(BrowseWindow, ThePlaceholderShowsForAnEmptyFolderAndReadsWithoutMarkup)
{
    OpenWindow w;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.folders()->model()->rowCount() == 9; }));
    QLabel *placeholder = w.window->itemView()->placeholderTextfield();
    // The list sets the placeholder after its rows have come; new settings
    // open on the first folder, the empty Web Logins.
    EXPECT_TRUE(TestEnvironment::waitUntil(
        [&] { return placeholder->accessibleName() == QStringLiteral("Click on the + button\nto add a new item"); },
        TestEnvironment::GenerousWaitMs))
        << placeholder->accessibleName().toStdString();
    w.window->sidebarView()->selectItemWithUID(w.folderOfType(VHFolderTypeTrash)->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return placeholder->accessibleName() == QStringLiteral("Trash is empty"); }));
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_TRUE(placeholder->text().contains(QStringLiteral("empty</span>")));
    w.window->sidebarView()->selectItemWithUID(w.folderOfType(VHFolderTypeNotes)->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return placeholder->accessibleName() == QStringLiteral("Click on the + button\nto add a new note"); }));
    EXPECT_TRUE(placeholder->isVisible());

    // A short text stays on one line where the column has room for it.
    QLineEdit *search = w.window->sidebarView()->searchField();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("nothing like it"));
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return placeholder->accessibleName() == QStringLiteral("No matches found"); }));
    QTest::qWait(20);
    EXPECT_LT(placeholder->contentsRect().height(), 2 * QFontMetrics(placeholder->font()).lineSpacing());
    EXPECT_LE(placeholder->width(), w.items()->width());
}

// "+" is there only where an item can be added: not in Favorites, in the
// Trash, during a search or with no folder selected, where it is hidden (not
// merely greyed) and leaves the list its height.
TEST(BrowseWindow, ThePlusShowsOnlyWhereAnItemCanBeAdded)
{
    OpenWindow w;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.folders()->model()->rowCount() == 9; }));
    QToolButton *plus = w.window->itemView()->addButton();
    const int listHeight = w.items()->height();

    const struct
    {
        qint64 folderType;
        bool shown;
    } cases[] = {
        {VHFolderTypeNotes, true},         {VHFolderTypeFavorites, false}, {VHFolderTypeDocuments, true},
        {VHFolderTypeTrash, false},        {VHFolderTypeWebLogins, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folderType);
        w.window->sidebarView()->selectItemWithUID(w.folderOfType(c.folderType)->uuid());
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return plus->isVisible() == c.shown; }));
        EXPECT_EQ(w.items()->height(), listHeight);
    }

    QLineEdit *search = w.window->sidebarView()->searchField();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("anything"));
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return w.window->sidebarView()->selectedItem()
                     && w.window->sidebarView()->selectedItem()->type() == VHFolderTypeSearchResults; }));
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !plus->isVisible(); }));
    search->clear();
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return plus->isVisible(); })); // back in Web Logins
}

TEST(BrowseWindow, RowsArrivingAboveKeepTheRowsInViewWhereTheyWere)
{
    OpenWindow w;
    const VHItemPtr logins = w.folderOfType(VHFolderTypeWebLogins);
    VHItemList made;
    for (int i = 0; i < 60; ++i) {
        VHItemPtr item = VHItem::itemWithTitle(QStringLiteral("login %1").arg(i, 2, 10, QLatin1Char('0')), 1001);
        item->setParentItem(logins);
        made.append(item);
    }
    ASSERT_TRUE(w.f.store->saveItems(made));
    w.window->databaseUpdated();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.folders()->model()->rowCount() == 9; }));
    w.window->sidebarView()->selectItemWithUID(logins->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 60; }));
    w.items()->scrollTo(w.items()->model()->index(30, 0), QAbstractItemView::PositionAtTop);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->indexAt(QPoint(1, 1)).row() == 30; }));

    // Three logins come in that sort above everything in view.
    VHItemList above;
    for (const char *title : {"aaa", "aab", "aac"}) {
        VHItemPtr item = VHItem::itemWithTitle(QString::fromUtf8(title), 1001);
        item->setParentItem(logins);
        above.append(item);
    }
    ASSERT_TRUE(w.f.store->saveItems(above));
    w.window->databaseUpdated();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 63; }));
    EXPECT_TRUE(TestEnvironment::waitUntil([&] {
        const QModelIndex top = w.items()->indexAt(QPoint(1, 1));
        return top.isValid() && top.data(VHRowListModel::UuidRole).toString() == made.at(30)->uuid();
    }));
}

TEST(BrowseWindow, ANewItemOpensInEditModeAndTrashRestoreAndEmptyTrashRunFromTheMenu)
{
    OpenWindow w;
    const VHItemPtr logins = w.folderOfType(VHFolderTypeWebLogins);
    const VHItemPtr trash = w.folderOfType(VHFolderTypeTrash);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.folders()->model()->rowCount() == 9; }));
    w.window->sidebarView()->selectItemWithUID(logins->uuid());
    QAction *newItem = w.window->action(QStringLiteral("newItemAction"));
    QAction *toTrash = w.window->action(QStringLiteral("moveToTrashAction"));
    QAction *restore = w.window->action(QStringLiteral("restoreItemAction"));
    QAction *emptyTrash = w.window->action(QStringLiteral("emptyTrashAction"));
    ASSERT_TRUE(newItem && toTrash && restore && emptyTrash);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return newItem->isEnabled(); }));
    VHDetailView *detail = w.window->detailView();
    const VHBrowseState &state = w.window->browseState();
    auto stored = [&](const QString &uuid) {
        std::lock_guard locked(*w.f.store);
        const VHItemPtr item = w.f.store->itemWithUID(uuid);
        return item ? item->copy() : nullptr;
    };

    // A new web login is not saved until the detail pane saves it; trashing it
    // then drops it instead of writing it to the Trash.
    newItem->trigger();
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return detail->item() && detail->item()->isNewItem() && state.editing(); }));
    const QString dropped = detail->item()->uuid();
    EXPECT_EQ(detail->item()->fields().value(QStringLiteral("autoLogin")), QJsonValue(true));
    EXPECT_TRUE(toTrash->isEnabled());
    toTrash->trigger();
    EXPECT_FALSE(state.editing());
    EXPECT_FALSE(detail->question());
    EXPECT_FALSE(detail->item());
    ASSERT_FALSE(w.window->itemView()->commands().isBusy());
    EXPECT_FALSE(stored(dropped));

    // Made again and saved: it goes into its folder, and its row, listed and
    // selected while it was new, stays selected.
    newItem->trigger();
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return detail->item() && detail->item()->isNewItem() && state.editing(); }));
    const QString uuid = detail->item()->uuid();
    EXPECT_NE(uuid, dropped);
    w.window->action(QStringLiteral("saveItemAction"))->trigger();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return stored(uuid) && !state.editing(); }));
    EXPECT_EQ(w.window->itemView()->selectedUuid(), uuid);
    EXPECT_EQ(stored(uuid)->parentItem(), logins);

    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return toTrash->isEnabled(); }));
    toTrash->trigger();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return stored(uuid)->dateTrashed() != 0; }));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 0; }));

    w.window->sidebarView()->selectItemWithUID(trash->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 1; }));
    // The menus follow the list's commands once it has told the window.
    EXPECT_TRUE(TestEnvironment::waitUntil(
        [&] { return !newItem->isEnabled() && emptyTrash->isEnabled(); }, TestEnvironment::GenerousWaitMs));
    w.window->itemView()->selectItemWithUID(uuid);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return restore->isEnabled(); }));
    restore->trigger();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return stored(uuid)->dateTrashed() == 0; }));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 0; }));
    EXPECT_TRUE(TestEnvironment::waitUntil(
        [&] { return !emptyTrash->isEnabled(); }, TestEnvironment::GenerousWaitMs));

    w.window->sidebarView()->selectItemWithUID(logins->uuid());
    w.window->itemView()->selectItemWithUID(uuid);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return toTrash->isEnabled(); }));
    toTrash->trigger();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return stored(uuid)->dateTrashed() != 0; }));
    w.window->sidebarView()->selectItemWithUID(trash->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return emptyTrash->isEnabled(); }));
    emptyTrash->trigger();
    QMessageBox *question = w.openQuestion();
    ASSERT_TRUE(question);
    question->findChild<QAbstractButton *>(QStringLiteral("destroyButton"))->click();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !stored(uuid); }));
}

// Item ▸ Empty Trash and Ctrl+Shift+Del erase for good: they ask the Trash
// row's question first, and Escape, closing it or Cancel keep every item.
TEST(BrowseWindow, EmptyTrashFromTheMenuBarOrItsShortcutAsksFirst)
{
    OpenWindow w;
    const VHItemPtr notes = w.folderOfType(VHFolderTypeNotes);
    const VHItemPtr trash = w.folderOfType(VHFolderTypeTrash);
    VHItemPtr old = VHItem::itemWithTitle(QStringLiteral("old note"), VHItemTypeNote);
    old->setParentItem(notes);
    old->setDateTrashed(7);
    ASSERT_TRUE(w.f.store->saveItem(old));
    w.window->databaseUpdated();
    const auto stored = [&] {
        std::lock_guard locked(*w.f.store);
        return w.f.store->itemWithUID(old->uuid()) != nullptr;
    };
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.folders()->model()->rowCount() == 9; }));
    w.window->sidebarView()->selectItemWithUID(trash->uuid());
    QAction *emptyTrash = w.window->action(QStringLiteral("emptyTrashAction"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return emptyTrash->isEnabled(); }));
    // The menu follows the sidebar's word on the Trash; the list shows its item too.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 1; }));
    w.window->itemView()->makeFirstResponder();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window->window()));

    for (const char *answer : { "escape", "close", "cancelButton", "destroyButton" }) {
        SCOPED_TRACE(answer);
        const QString how = QString::fromLatin1(answer);
        // The shortcut, and once the menu's own entry. A shortcut acts only in
        // the active window: the window manager hands it back once the last
        // question is gone, and the test platform has none, so the test does.
        // Until the events of the question's coming and going were handled the
        // window still looks active, and whether they were depended on the load.
        if (how == QStringLiteral("close")) {
            emptyTrash->trigger();
        } else {
            w.window->window()->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(w.window->window(), TestEnvironment::GenerousWaitMs));
            QTest::keyClick(w.window->window(), Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
        }
        QPointer<QMessageBox> question = w.openQuestion();
        ASSERT_TRUE(question);
        EXPECT_EQ(question->accessibleName(),
            QStringLiteral("Are you sure you want to permanently erase the items in the Trash?"));
        EXPECT_NE(question->defaultButton(),
            question->findChild<QAbstractButton *>(QStringLiteral("destroyButton")));
        EXPECT_TRUE(stored());
        if (how == QStringLiteral("escape"))
            QTest::keyClick(question, Qt::Key_Escape);
        else if (how == QStringLiteral("close"))
            question->close();
        else
            question->findChild<QAbstractButton *>(how)->click();
        if (how == QStringLiteral("destroyButton")) {
            ASSERT_TRUE(
                TestEnvironment::waitUntil([&] { return !stored(); }, TestEnvironment::GenerousWaitMs));
            EXPECT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 0; }));
        } else {
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !question || !question->isVisible(); }));
            ASSERT_TRUE(w.window->sidebarView()->presenter().waitIdle(TestEnvironment::GenerousWaitMs));
            EXPECT_TRUE(stored());
            EXPECT_EQ(w.items()->model()->rowCount(), 1);
        }
    }
}

// The list's own Empty Trash (its context menu in the Trash, nothing
// selected) erases at once, without the question, through the sidebar's command.
TEST(BrowseWindow, EmptyTrashFromTheListsContextMenuDoesNotAsk)
{
    OpenWindow w;
    const VHItemPtr notes = w.folderOfType(VHFolderTypeNotes);
    const VHItemPtr trash = w.folderOfType(VHFolderTypeTrash);
    VHItemPtr old = VHItem::itemWithTitle(QStringLiteral("old note"), VHItemTypeNote);
    old->setParentItem(notes);
    old->setDateTrashed(7);
    ASSERT_TRUE(w.f.store->saveItem(old));
    w.window->databaseUpdated();
    w.window->sidebarView()->selectItemWithUID(trash->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 1; }));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.window->browseState().trashHasItems(); }));
    w.items()->clearSelection();
    // A click below the rows: no row is acted on.
    w.window->itemView()->showContextMenu(QPoint(10, w.items()->viewport()->height() - 5));
    auto *menu = w.items()->findChild<QMenu *>(QStringLiteral("itemContextMenu"));
    ASSERT_TRUE(menu);
    QAction *empty = menu->findChild<QAction *>(QStringLiteral("contextEmptyTrashAction"));
    ASSERT_TRUE(empty);
    empty->trigger();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        std::lock_guard locked(*w.f.store);
        return w.f.store->itemWithUID(old->uuid()) == nullptr;
    }, TestEnvironment::GenerousWaitMs));
    for (QMessageBox *box : w.window->window()->findChildren<QMessageBox *>())
        EXPECT_FALSE(box->isVisible()) << box->text().toStdString();
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !w.window->browseState().trashHasItems(); }));
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 0; }));
}

TEST(BrowseWindow, TypingInTheSearchFieldListsTheMatchesOfAllFoldersAndClearingGoesBack)
{
    OpenWindow w;
    const VHItemPtr logins = w.folderOfType(VHFolderTypeWebLogins);
    const VHItemPtr notes = w.folderOfType(VHFolderTypeNotes);
    VHItemList made;
    for (const auto &[title, folder] : {std::pair{"Bank", logins}, std::pair{"bank notes", notes},
                                        std::pair{"Shop", logins}}) {
        VHItemPtr item = VHItem::itemWithTitle(QString::fromUtf8(title), VHItemTypeWebLogin);
        item->setParentItem(folder);
        made.append(item);
    }
    ASSERT_TRUE(w.f.store->saveItems(made));
    w.window->databaseUpdated();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.folders()->model()->rowCount() == 9; }));
    w.window->sidebarView()->selectItemWithUID(notes->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 1; }));

    QLineEdit *search = w.window->sidebarView()->searchField();
    search->setFocus();
    // The first key selects the search row and the list searches at once,
    // while the sidebar's rebuild of its folders is still to come.
    QTest::keyClick(search, Qt::Key_B);
    EXPECT_TRUE(w.window->sidebarView()->presenter().fetcher().isBusy());
    const auto listsSearch = [&] {
        const std::optional<VHItemRow> &listed = w.window->itemView()->presenter().folder();
        return listed && listed->type() == VHFolderTypeSearchResults;
    };
    ASSERT_TRUE(listsSearch());
    ASSERT_TRUE(w.window->sidebarView()->selectedItem());
    EXPECT_EQ(w.window->sidebarView()->selectedItem()->type(), VHFolderTypeSearchResults);
    EXPECT_TRUE(w.window->itemView()->presenter().fetcher().isBusy());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 2; }));
    QTest::keyClicks(search, QStringLiteral("an"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.folders()->model()->rowCount() == 10; }));
    EXPECT_TRUE(TestEnvironment::waitUntil(
        [&] {
            const std::optional<VHItemRow> selected = w.window->sidebarView()->selectedItem();
            return selected && selected->type() == VHFolderTypeSearchResults;
        },
        TestEnvironment::GenerousWaitMs));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 2; }));
    QTest::keyClick(search, Qt::Key_K);
    QTest::keyClicks(search, QStringLiteral(" n"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 1; }));
    // One hit is selected and shown.
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return w.shownInDetail() == made.at(1)->uuid(); }));

    search->clear();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.folders()->model()->rowCount() == 9; }));
    EXPECT_TRUE(
        TestEnvironment::waitUntil([&] { return w.window->sidebarView()->selectedUuid() == notes->uuid(); },
            TestEnvironment::GenerousWaitMs));
    // The list is back in that folder, its item still selected.
    ASSERT_TRUE(w.window->itemView()->presenter().folder());
    EXPECT_EQ(w.window->itemView()->presenter().folder()->uuid(), notes->uuid());
    EXPECT_EQ(w.window->itemView()->selectedUuid(), made.at(1)->uuid());
}

// Settings without a folder over a database that exists (new settings, or a
// folder deleted since) open on the first folder, as the set-up leaves a new
// database, never on "No selection".
TEST(BrowseWindow, NewSettingsOpenOnTheFirstFolder)
{
    OpenWindow w;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.window->sidebarView()->selectedItem().has_value(); }));
    EXPECT_EQ(w.window->sidebarView()->selectedUuid(), w.folderOfType(VHFolderTypeWebLogins)->uuid());
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return w.window->itemView()->addButton()->isVisible(); }));
}
