// Browsing the real window without dragging: items go to another folder and to
// Favorites from the context menu (Shift+F10 opens it on the keyboard's rows)
// and from Item ▸ Move To, folders move with Alt+Up and Alt+Down, each through
// the drop planner with its refusals. A right click leaves the selection alone,
// F2 renames the attachment the keyboard is on, and a new folder given up with
// Escape gives the selection back to the folder selected before.
#include "BrowseWindow.h"
#include "GenerousWait.h"
#include "StoreTestSupport.h"
#include "VHBroadcasterWindow.h"
#include "VHFilePresenter.h"
#include "VHFileView.h"
#include "VHTypes.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The keyboard back in `widget` once a menu closed and the window is active again.
bool focusBack(QWidget *widget)
{
    widget->window()->activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
    return TestEnvironment::waitUntil([&] { return widget->hasFocus(); });
}

// Walks the open menu with Down until the entry titled `text` is the active
// one; false when the menu has no such entry it can reach.
bool walkTo(QMenu *menu, const QString &text)
{
    for (int i = 0; i <= menu->actions().size(); ++i) {
        if (menu->activeAction() && menu->activeAction()->text() == text)
            return true;
        QTest::keyClick(menu, Qt::Key_Down);
    }
    return false;
}

// A right click as the window system delivers it: the press, then the
// context-menu event it brings, then the release.
void rightClick(QWidget *viewport, const QPoint &at)
{
    QTest::mousePress(viewport, Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &menu);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
}

TEST(BrowseKeyboard, ItemsAndFoldersMoveWithoutDraggingAndMenusActOnTheRightRows)
{
    OpenWindow w;
    const VHItemPtr logins = w.folderOfType(VHFolderTypeWebLogins);
    const VHItemPtr notes = w.folderOfType(VHFolderTypeNotes);
    const VHItemPtr documents = w.folderOfType(VHFolderTypeDocuments);
    VHItemList made;
    for (const char *title : { "alpha", "beta", "gamma" }) {
        VHItemPtr item = VHItem::itemWithTitle(s(title), VHItemTypeWebLogin);
        item->setParentItem(logins);
        made.append(item);
    }
    VHItemPtr papers = VHItem::itemWithTitle(s("Papers"), VHItemTypeFolder);
    papers->setParentItem(documents);
    made.append(papers);
    ASSERT_TRUE(w.f.store->saveItems(made));
    const auto stored = [&](const VHItemPtr &item) { return w.stored(item->uuid()); };
    const auto parentOf = [&](const VHItemPtr &item) { return w.parentOf(item->uuid()); };
    w.window->databaseUpdated();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.folders()->model()->rowCount() == 9; }));
    w.window->window()->activateWindow();
    VHItemView *list = w.window->itemView();
    w.window->sidebarView()->selectItemWithUID(logins->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 3; }));
    list->makeFirstResponder();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->hasFocus(); }));
    const auto rectOf = [&](const VHItemPtr &item) {
        return w.items()->visualRect(w.items()->model()->index(list->presenter().model().rowOfUuid(item->uuid()), 0));
    };

    // alpha and beta selected with the keyboard.
    QTest::keyClick(w.items(), Qt::Key_Home);
    QTest::keyClick(w.items(), Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(list->presenter().selectedRows().size(), 2);
    // The detail pane shows neither of the two.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.window->detailView()->placeholder()->isVisible(); }));
    EXPECT_EQ(w.shownInDetail(), QString());

    // A right click on gamma: its menu, the selection and the detail pane unchanged.
    rightClick(w.items()->viewport(), rectOf(made.at(2)).center());
    QMenu *menu = openPopup();
    ASSERT_TRUE(menu);
    EXPECT_EQ(list->presenter().selectedRows().size(), 2);
    EXPECT_EQ(w.shownInDetail(), QString());
    // Favorite acts on gamma alone, as a drop on Favorites would.
    ASSERT_TRUE(walkTo(menu, s("Favorite")));
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return stored(made.at(2))->dateFavorited() > 0; }));
    EXPECT_EQ(stored(made.at(0))->dateFavorited(), 0);
    EXPECT_EQ(list->presenter().selectedRows().size(), 2);

    // Shift+F10: the menu of the selected rows, and Move To ▸ Notes moves both.
    // Pictures takes no web login: the planner's refusal shows as a disabled entry.
    ASSERT_TRUE(focusBack(w.items()));
    QTest::keyClick(w.items(), Qt::Key_F10, Qt::ShiftModifier);
    menu = openPopup();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(walkTo(menu, s("Move To")));
    QTest::keyClick(menu, Qt::Key_Right);
    QMenu *folders = nullptr;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        folders = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return folders && folders != menu;
    }));
    QStringList disabled;
    for (QAction *entry : folders->actions()) {
        if (!entry->isEnabled())
            disabled.append(entry->text());
    }
    EXPECT_TRUE(disabled.contains(s("Pictures")));
    EXPECT_TRUE(disabled.contains(s("Web Logins"))) << "the folder they are in";
    EXPECT_FALSE(disabled.contains(s("Notes")));
    ASSERT_TRUE(walkTo(folders, s("Notes")));
    QTest::keyClick(folders, Qt::Key_Return);
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return parentOf(made.at(0)) == notes->uuid() && parentOf(made.at(1)) == notes->uuid(); }));
    EXPECT_EQ(parentOf(made.at(2)), logins->uuid());

    // Item ▸ Move To, on the selected gamma: to Notes as well; Documents refuses it.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 1; }));
    ASSERT_TRUE(focusBack(w.items()));
    QTest::keyClick(w.items(), Qt::Key_Home);
    ASSERT_EQ(list->selectedUuid(), made.at(2)->uuid());
    QMenu *itemMoveTo = w.window->window()->findChild<QMenu *>(s("moveToMenu"));
    ASSERT_TRUE(itemMoveTo);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return itemMoveTo->isEnabled(); }));
    itemMoveTo->popup(w.items()->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(openPopup() == itemMoveTo);
    for (QAction *entry : itemMoveTo->actions()) {
        if (entry->text() == s("Documents")) {
            EXPECT_FALSE(entry->isEnabled());
        }
    }
    ASSERT_TRUE(walkTo(itemMoveTo, s("Notes")));
    QTest::keyClick(itemMoveTo, Qt::Key_Return);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return parentOf(made.at(2)) == notes->uuid(); }));

    // The sidebar: a right click on Favorites selects nothing.
    const auto folderRect = [&](const VHItemPtr &folder) {
        return w.folders()->visualRect(
            w.folders()->model()->index(w.window->sidebarView()->presenter().model().rowOfUuid(folder->uuid()), 0));
    };
    const VHItemPtr favorites = w.folderOfType(VHFolderTypeFavorites);
    rightClick(w.folders()->viewport(), folderRect(favorites).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(w.window->sidebarView()->selectedUuid(), logins->uuid());
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();

    // Folders move with Alt+Up and Alt+Down; not above Favorites, not below Trash.
    const auto order = [&] {
        QStringList titles;
        for (const VHItemRow &row : w.window->sidebarView()->presenter().model().rows())
            titles.append(row.title());
        return titles;
    };
    const auto storedIndex = [&](const VHItemPtr &folder) { return stored(folder)->sortIndex(); };
    const auto folderWithUuid = [&](const QString &uuid) {
        std::lock_guard locked(*w.f.store);
        return w.f.store->itemWithUID(uuid);
    };
    ASSERT_TRUE(focusBack(w.folders()));
    QTest::keyClick(w.folders(), Qt::Key_Home);
    QTest::keyClick(w.folders(), Qt::Key_Down);
    ASSERT_EQ(w.window->sidebarView()->selectedUuid(), logins->uuid());
    const QStringList before = order();
    QTest::keyClick(w.folders(), Qt::Key_Up, Qt::AltModifier); // above Favorites: refused
    EXPECT_EQ(order(), before);
    QTest::keyClick(w.folders(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(w.window->sidebarView()->presenter().waitIdle(TestEnvironment::GenerousWaitMs));
    QStringList expected = before;
    expected.move(1, 2);
    EXPECT_EQ(order(), expected);
    EXPECT_EQ(w.window->sidebarView()->selectedUuid(), logins->uuid());
    const VHItemRow above = w.window->sidebarView()->presenter().model().rowAt(1);
    EXPECT_GT(storedIndex(logins), stored(folderWithUuid(above.uuid()))->sortIndex());
    QTest::keyClick(w.folders(), Qt::Key_Up, Qt::AltModifier);
    ASSERT_TRUE(w.window->sidebarView()->presenter().waitIdle(TestEnvironment::GenerousWaitMs));
    EXPECT_EQ(order(), before);
    // The last folder stays above Trash.
    QTest::keyClick(w.folders(), Qt::Key_End);
    QTest::keyClick(w.folders(), Qt::Key_Up);
    const QString last = w.window->sidebarView()->selectedUuid();
    QTest::keyClick(w.folders(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(order(), before);
    EXPECT_EQ(w.window->sidebarView()->selectedUuid(), last);

    // A new folder named with nothing and given up with Escape: the folder
    // selected before is selected again, not Trash.
    w.window->sidebarView()->selectItemWithUID(notes->uuid());
    QToolButton *addFolder = w.window->sidebarView()->addButton();
    ASSERT_TRUE(focusBack(addFolder));
    QTest::keyClick(addFolder, Qt::Key_Space);
    menu = openPopup();
    ASSERT_TRUE(menu);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()); }));
    EXPECT_EQ(w.window->sidebarView()->selectedUuid(), w.window->sidebarView()->presenter().uncommittedFolderUuid());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.window->sidebarView()->presenter().uncommittedFolderUuid().isEmpty(); }));
    EXPECT_EQ(w.window->sidebarView()->selectedUuid(), notes->uuid());

    // F2 in a folder of files renames the attachment the keyboard is on, not the folder of files.
    const QString sources = w.folder + s("/sources");
    ASSERT_TRUE(QDir().mkpath(sources));
    {
        QFile text(sources + s("/notes.txt"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("first line\n");
    }
    w.window->sidebarView()->selectItemWithUID(documents->uuid());
    list->selectItemWithUID(papers->uuid());
    VHDetailView *detail = w.window->detailView();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        return detail->fileView() && !detail->fileView()->presenter()->isLoading()
            && detail->fileView()->presenter()->itemUuid() == papers->uuid();
    }));
    VHFileView *files = detail->fileView();
    files->addURLs({ sources + s("/notes.txt") });
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return !files->presenter()->isTransferring() && files->presenter()->rows().size() == 1; }));
    ASSERT_TRUE(focusBack(files->listView()));
    QTest::keyClick(files->listView(), Qt::Key_Home);
    QTest::keyClick(files->listView(), Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(files->listView()->isAncestorOf(editor));
    editor->selectAll();
    QTest::keyClicks(editor, s("letters.txt"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        return !files->presenter()->rows().isEmpty() && files->presenter()->rows().first().title == s("letters.txt");
    }));
    const QString attachment = files->presenter()->rows().first().uuid;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        std::lock_guard locked(*w.f.store);
        const VHItemPtr live = w.f.store->recordWithUID(attachment);
        return live && live->title() == s("letters.txt");
    }));
    EXPECT_EQ(stored(papers)->title(), s("Papers"));
}

// Presses the entry of `menu` titled `text` as a screen reader or voice control
// does, through the accessibility interface, without opening the menu.
bool pressThroughAccessibility(QMenu *menu, const QString &text)
{
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(menu);
    for (int i = 0; node && i < node->childCount(); ++i) {
        QAccessibleInterface *entry = node->child(i);
        if (entry && entry->text(QAccessible::Name) == text && entry->actionInterface()) {
            entry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            return true;
        }
    }
    return false;
}

// Item ▸ Move To was filled for the item selected when it last opened; an entry
// pressed later acts on the item selected then. A context menu's entry pressed
// that way closes the menu, which would otherwise stay up with commands for rows
// gone since; the "+" chooser makes nothing in a folder it was not opened for.
TEST(BrowseKeyboard, MenuEntriesPressedThroughTheAccessibilityInterfaceActOnWhatIsSelectedWhenTheyRun)
{
    OpenWindow w;
    const VHItemPtr logins = w.folderOfType(VHFolderTypeWebLogins);
    const VHItemPtr other = w.folderOfType(VHFolderTypeOther);
    const VHItemPtr notes = w.folderOfType(VHFolderTypeNotes);
    const VHItemPtr wallet = w.folderOfType(VHFolderTypeWallet);
    VHItemList made;
    for (const char *title : { "Credit Union", "Bank" }) {
        VHItemPtr item = VHItem::itemWithTitle(s(title), VHItemTypeWebLogin);
        item->setParentItem(logins);
        made.append(item);
    }
    ASSERT_TRUE(w.f.store->saveItems(made));
    const VHItemPtr creditUnion = made.at(0);
    const VHItemPtr bank = made.at(1);
    const auto parentOf = [&](const VHItemPtr &item) { return w.parentOf(item->uuid()); };
    w.window->databaseUpdated();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.folders()->model()->rowCount() == 9; }));
    w.window->window()->activateWindow();
    VHItemView *list = w.window->itemView();
    w.window->sidebarView()->selectItemWithUID(logins->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 2; }));

    // Credit Union goes to Other through Item ▸ Move To, opened with the keyboard.
    list->selectItemWithUID(creditUnion->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return list->selectedUuid() == creditUnion->uuid(); }));
    QMenu *itemMoveTo = w.window->window()->findChild<QMenu *>(s("moveToMenu"));
    ASSERT_TRUE(itemMoveTo);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return itemMoveTo->isEnabled(); }));
    itemMoveTo->popup(w.items()->mapToGlobal(QPoint(10, 10)));
    ASSERT_EQ(openPopup(), itemMoveTo);
    ASSERT_TRUE(walkTo(itemMoveTo, s("Other")));
    QTest::keyClick(itemMoveTo, Qt::Key_Return);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return parentOf(creditUnion) == other->uuid(); }));

    // Bank selected, then Move To ▸ Notes pressed without opening the menu: Bank moves.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 1; }));
    list->selectItemWithUID(bank->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return list->selectedUuid() == bank->uuid(); }));
    ASSERT_TRUE(pressThroughAccessibility(itemMoveTo, s("Notes")));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return parentOf(bank) == notes->uuid(); }));
    EXPECT_EQ(parentOf(creditUnion), other->uuid());

    // The context menu of Bank, in Notes now: Favorite pressed through the
    // accessibility interface favours it and closes the menu.
    w.window->sidebarView()->selectItemWithUID(notes->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 1; }));
    list->selectItemWithUID(bank->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return list->selectedUuid() == bank->uuid(); }));
    ASSERT_TRUE(focusBack(w.items()));
    QTest::keyClick(w.items(), Qt::Key_F10, Qt::ShiftModifier);
    QMenu *menu = openPopup();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(pressThroughAccessibility(menu, s("Favorite")));
    EXPECT_FALSE(menu->isVisible());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        std::lock_guard locked(*w.f.store);
        const VHItemPtr live = w.f.store->itemWithUID(bank->uuid());
        return live && live->dateFavorited() > 0;
    }));

    // The chooser of item types opened in the Wallet and closed; pressed once
    // Notes is shown, its Credit Card makes nothing there.
    w.window->sidebarView()->selectItemWithUID(wallet->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return list->canAddItem(); }));
    list->addItem();
    QMenu *chooser = openPopup();
    ASSERT_TRUE(chooser);
    ASSERT_EQ(chooser, list->chooser());
    chooser->close();
    w.window->sidebarView()->selectItemWithUID(notes->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 1; }));
    ASSERT_TRUE(pressThroughAccessibility(chooser, s("Credit Card")));
    QTest::qWait(50);
    ASSERT_TRUE(list->commands().waitIdle(TestEnvironment::GenerousWaitMs));
    EXPECT_TRUE(w.window->browseState().newItem().isNull());
    EXPECT_EQ(w.items()->model()->rowCount(), 1);
}

// Tab gives the list a focused first row that nothing selects: Home and Up
// select it, and Shift+F10 and the Menu key open its menu.
TEST(BrowseKeyboard, TheFocusedRowIsSelectedByHomeOrUpAndIsWhatTheMenuKeysActOn)
{
    OpenWindow w;
    const VHItemPtr logins = w.folderOfType(VHFolderTypeWebLogins);
    VHItemList made;
    for (const char *title : { "alpha", "beta", "gamma" }) {
        VHItemPtr item = VHItem::itemWithTitle(s(title), VHItemTypeWebLogin);
        item->setParentItem(logins);
        made.append(item);
    }
    ASSERT_TRUE(w.f.store->saveItems(made));
    w.window->databaseUpdated();
    w.window->sidebarView()->selectItemWithUID(logins->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->model()->rowCount() == 3; }));
    w.window->window()->activateWindow();
    VHItemView *list = w.window->itemView();
    // The list as Tab leaves it: the first row current, nothing selected.
    const auto tabIn = [&] {
        w.items()->selectionModel()->clearSelection();
        w.items()->selectionModel()->setCurrentIndex(
            w.items()->model()->index(0, 0), QItemSelectionModel::NoUpdate);
        w.window->sidebarView()->tableView()->setFocus(Qt::OtherFocusReason);
        w.items()->setFocus(Qt::TabFocusReason);
        return TestEnvironment::waitUntil([&] { return w.items()->hasFocus(); })
            && w.items()->currentIndex().row() == 0 && list->presenter().selectedRows().isEmpty();
    };
    for (const Qt::Key key : { Qt::Key_Home, Qt::Key_Up }) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(tabIn());
        QTest::keyClick(w.items(), key);
        EXPECT_EQ(list->selectedUuid(), made.at(0)->uuid());
        EXPECT_EQ(w.items()->currentIndex().row(), 0);
    }
    // Down still goes on to the next row.
    ASSERT_TRUE(tabIn());
    QTest::keyClick(w.items(), Qt::Key_Down);
    EXPECT_EQ(list->selectedUuid(), made.at(1)->uuid());

    // The menu keys: the focused row's menu, which acts on it.
    ASSERT_TRUE(tabIn());
    QTest::keyClick(w.items(), Qt::Key_F10, Qt::ShiftModifier);
    QMenu *menu = openPopup();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(walkTo(menu, s("Favorite")));
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        std::lock_guard locked(*w.f.store);
        const VHItemPtr live = w.f.store->itemWithUID(made.at(0)->uuid());
        return live && live->dateFavorited() > 0;
    }));
    ASSERT_TRUE(focusBack(w.items()));
    ASSERT_TRUE(tabIn());
    QContextMenuEvent menuKey(
        QContextMenuEvent::Keyboard, QPoint(4, 4), w.items()->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(w.items(), &menuKey);
    menu = openPopup();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->findChild<QAction *>(s("contextMoveToTrashAction")));
    menu->close();
}

// The folder's context menu names Alt+Up and Alt+Down, moves the folder as
// they do, and a screen reader hears the folder described as moved.
TEST(BrowseKeyboard, AFoldersMenuNamesTheKeysThatMoveItAndTheMoveIsHeard)
{
    OpenWindow w;
    const VHItemPtr logins = w.folderOfType(VHFolderTypeWebLogins);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.folders()->model()->rowCount() >= 4; }));
    VHSidebarView *sidebar = w.window->sidebarView();
    sidebar->selectItemWithUID(logins->uuid());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return sidebar->selectedUuid() == logins->uuid(); }));
    const int row = sidebar->presenter().model().rowOfUuid(logins->uuid());
    ASSERT_EQ(row, 1); // under Favorites, which stays first
    ASSERT_TRUE(focusBack(w.folders()));
    QTest::keyClick(w.folders(), Qt::Key_F10, Qt::ShiftModifier);
    QMenu *menu = openPopup();
    ASSERT_TRUE(menu);
    QAction *up = menu->findChild<QAction *>(s("moveFolderUpAction"));
    QAction *down = menu->findChild<QAction *>(s("moveFolderDownAction"));
    ASSERT_TRUE(up && down);
    EXPECT_EQ(up->text(), s("Move Up"));
    EXPECT_EQ(up->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Up));
    EXPECT_EQ(down->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Down));
    EXPECT_FALSE(up->isEnabled()) << "nothing goes above Favorites";
    EXPECT_TRUE(down->isEnabled());
    EXPECT_TRUE(menu->findChild<QAction *>(s("deleteFolderAction")));
    ASSERT_TRUE(walkTo(menu, s("Move Down")));
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(sidebar->presenter().waitIdle(TestEnvironment::GenerousWaitMs));
    EXPECT_EQ(sidebar->presenter().model().rowOfUuid(logins->uuid()), row + 1);
    EXPECT_EQ(sidebar->selectedUuid(), logins->uuid());
    QAccessibleInterface *folders = QAccessible::queryAccessibleInterface(w.folders());
    QAccessibleInterface *moved = folders->child(row + 1);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->text(QAccessible::Name), s("Web Logins"));
    EXPECT_EQ(moved->text(QAccessible::Description), s("Moved down"));
    EXPECT_TRUE(folders->child(row)->text(QAccessible::Description).isEmpty());

    // Alt+Up brings it back, and says so; choosing another folder ends the word.
    ASSERT_TRUE(focusBack(w.folders()));
    QTest::keyClick(w.folders(), Qt::Key_Up, Qt::AltModifier);
    ASSERT_TRUE(sidebar->presenter().waitIdle(TestEnvironment::GenerousWaitMs));
    EXPECT_EQ(sidebar->presenter().model().rowOfUuid(logins->uuid()), row);
    // (The cells read the model's description; without a screen reader Qt
    // does not renew its cells as the rows move, so the model is asked here.)
    const auto description = [&](int at) {
        return sidebar->presenter().model().index(at).data(Qt::AccessibleDescriptionRole).toString();
    };
    EXPECT_EQ(description(row), s("Moved up"));
    EXPECT_TRUE(description(row + 1).isEmpty());
    QTest::keyClick(w.folders(), Qt::Key_Down);
    ASSERT_NE(sidebar->selectedUuid(), logins->uuid());
    EXPECT_TRUE(description(row).isEmpty());
}

} // namespace
