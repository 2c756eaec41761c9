// The browse panes as a screen reader follows them: from the events they send,
// which is what a screen reader speaks from, more than from the tree it can read.
#include "AccessibleEvents.h"
#include "BrowseWindow.h"
#include "VHPopupMenu.h"
#include "VHTypes.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The window on Web Logins, which holds alpha, beta and gamma, nothing selected.
struct LoginsWindow : OpenWindow
{
    LoginsWindow()
    {
        logins = folderOfType(VHFolderTypeWebLogins);
        for (const char *title : { "alpha", "beta", "gamma" }) {
            VHItemPtr item = VHItem::itemWithTitle(s(title), VHItemTypeWebLogin);
            item->setParentItem(logins);
            made.append(item);
        }
        EXPECT_TRUE(f.store->saveItems(made));
        window->databaseUpdated();
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return folders()->model()->rowCount() == 9; }));
        window->sidebarView()->selectItemWithUID(logins->uuid());
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return items()->model()->rowCount() == 3; }));
        items()->selectionModel()->clear();
        window->window()->activateWindow();
    }

    // The keyboard in `widget`, and whatever that sent meanwhile delivered.
    bool giveKeyboard(QWidget *widget, Qt::FocusReason reason = Qt::TabFocusReason)
    {
        widget->window()->activateWindow();
        widget->setFocus(reason);
        if (!TestEnvironment::waitUntil([&] { return widget->hasFocus(); }))
            return false;
        QCoreApplication::processEvents();
        return true;
    }
    bool trashed(const VHItemPtr &item) { return stored(item->uuid())->dateTrashed() != 0; }

    VHItemPtr logins;
    VHItemList made;
};

std::string joined(const QStringList &nodes)
{
    return nodes.join(QStringLiteral(", ")).toStdString();
}

std::string last(const QStringList &nodes)
{
    return nodes.isEmpty() ? std::string() : nodes.constLast().toStdString();
}

// Escape on the open `menu`, and the turn of the event loop that a screen
// reader's next request comes in at least one turn after.
bool closeWithEscape(QMenu *menu)
{
    QTest::keyClick(menu, Qt::Key_Escape);
    QCoreApplication::processEvents();
    return menu->isHidden();
}

// The entry of `menu` a screen reader finds by its name, through the menu's own node.
QAccessibleInterface *entryNamed(QMenu *menu, const QString &name)
{
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(menu);
    for (int i = 0; node && i < node->childCount(); ++i) {
        QAccessibleInterface *entry = node->child(i);
        if (entry && entry->text(QAccessible::Name) == name)
            return entry;
    }
    return nullptr;
}

void press(QAccessibleInterface *entry)
{
    ASSERT_TRUE(entry && entry->actionInterface());
    entry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

} // namespace

// Typing in the search field picks the Search results row and refills the
// list, whose current row changes: none of it may tell a screen reader that
// the focus moved, since the keys still go to the field.
TEST(BrowseScreenReader, TypingASearchLeavesTheScreenReaderInTheField)
{
    LoginsWindow w;
    QLineEdit *search = w.window->sidebarView()->searchField();
    ASSERT_TRUE(w.giveKeyboard(search));
    AccessibleEvents events;
    QTest::keyClicks(search, s("al"));
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return w.items()->model()->rowCount() == 1 && w.items()->currentIndex().isValid(); }));
    EXPECT_EQ(w.folders()->currentIndex().data().toString(), s("Search results"));
    QTest::keyClick(search, Qt::Key_Backspace);
    QTest::keyClick(search, Qt::Key_Backspace);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        return w.items()->model()->rowCount() == 3
            && w.window->sidebarView()->selectedUuid() == w.logins->uuid();
    }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(search->hasFocus());
    EXPECT_EQ(joined(events.focused()), "") << "the keyboard stayed in the search field";

    // The list that has the keyboard reports its new current row.
    ASSERT_TRUE(w.giveKeyboard(w.items()));
    events.clear();
    QTest::keyClick(w.items(), Qt::Key_End);
    EXPECT_EQ(joined(events.focused()), "list item gamma");
}

// Tab into a list names its current row, not only the list: the first row
// when nothing is selected, else the row the keyboard is on.
TEST(BrowseScreenReader, AListThatGetsTheKeyboardNamesItsCurrentRow)
{
    LoginsWindow w;
    ASSERT_TRUE(w.giveKeyboard(w.window->sidebarView()->searchField()));
    ASSERT_FALSE(w.items()->currentIndex().isValid());
    AccessibleEvents events;
    ASSERT_TRUE(w.giveKeyboard(w.items()));
    EXPECT_EQ(last(events.focused()), "list item alpha") << joined(events.focused());
    EXPECT_TRUE(w.items()->selectionModel()->selectedRows().isEmpty()) << "coming in selects nothing";

    // The folders: the row of the folder shown.
    events.clear();
    ASSERT_TRUE(w.giveKeyboard(w.folders()));
    EXPECT_EQ(last(events.focused()), "list item Web Logins") << joined(events.focused());

    // Back in the items, on the row the keyboard left.
    ASSERT_TRUE(w.giveKeyboard(w.items()));
    QTest::keyClick(w.items(), Qt::Key_Down);
    QTest::keyClick(w.items(), Qt::Key_Down);
    events.clear();
    ASSERT_TRUE(w.giveKeyboard(w.folders(), Qt::BacktabFocusReason));
    ASSERT_TRUE(w.giveKeyboard(w.items()));
    EXPECT_EQ(last(events.focused()), "list item gamma") << joined(events.focused());
}

// A context menu's entries run while it is open, pressed through the
// accessibility interface too. Once it closed, an entry a screen reader still
// holds does nothing, though another row was selected meanwhile: it would act
// on the rows the menu was opened for.
TEST(BrowseScreenReader, AClosedMenusEntriesDoNothing)
{
    LoginsWindow w;
    const VHItemPtr accounts = w.folderOfType(VHFolderTypeAccounts);
    VHItemView *list = w.window->itemView();
    const auto rowOf = [&](const VHItemPtr &item) {
        return w.items()->model()->index(list->presenter().model().rowOfUuid(item->uuid()), 0);
    };
    const auto openMenuOn = [&](const VHItemPtr &item) {
        w.items()->selectionModel()->setCurrentIndex(rowOf(item), QItemSelectionModel::ClearAndSelect);
        QContextMenuEvent key(
            QContextMenuEvent::Keyboard, QPoint(4, 4), w.items()->mapToGlobal(QPoint(4, 4)));
        QCoreApplication::sendEvent(w.items(), &key);
        return openPopup();
    };
    const auto idle = [&] {
        return list->commands().waitIdle(TestEnvironment::GenerousWaitMs)
            && w.window->sidebarView()->presenter().waitIdle(TestEnvironment::GenerousWaitMs);
    };
    ASSERT_TRUE(w.giveKeyboard(w.items()));

    QMenu *menu = openMenuOn(w.made.at(0));
    ASSERT_TRUE(menu);
    QAccessibleInterface *toTrash = entryNamed(menu, s("Move to Trash"));
    auto *moveToMenu = menu->findChild<QMenu *>(s("contextMoveToMenu"));
    ASSERT_TRUE(moveToMenu);
    QAccessibleInterface *toAccounts = entryNamed(moveToMenu, accounts->title());
    ASSERT_TRUE(toTrash && toAccounts);
    ASSERT_TRUE(closeWithEscape(menu));
    w.items()->selectionModel()->setCurrentIndex(rowOf(w.made.at(1)), QItemSelectionModel::ClearAndSelect);
    press(toTrash);
    press(toAccounts);
    QCoreApplication::processEvents();
    ASSERT_TRUE(idle());
    for (const VHItemPtr &item : w.made) {
        EXPECT_FALSE(w.trashed(item)) << item->title().toStdString();
        EXPECT_EQ(w.parentOf(item->uuid()).toStdString(), w.logins->uuid().toStdString())
            << item->title().toStdString();
    }

    // Open, an entry pressed the same way runs, on the rows the menu is for,
    // and closes the menu.
    menu = openMenuOn(w.made.at(2));
    ASSERT_TRUE(menu);
    press(entryNamed(menu, s("Move to Trash")));
    EXPECT_FALSE(menu->isVisible());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.trashed(w.made.at(2)); }));
    ASSERT_TRUE(idle());
    EXPECT_FALSE(w.trashed(w.made.at(0)));
    EXPECT_FALSE(w.trashed(w.made.at(1)));
}

// The menu kind behind those context menus, with entries that stay: each way
// of pressing an entry, before and after the menu closed, and after it opened
// again.
TEST(BrowseScreenReader, APopupMenusEntriesActWhileItIsOpen)
{
    QWidget owner;
    owner.resize(200, 200);
    owner.show();
    VHPopupMenu menu(&owner);
    QStringList ran;
    const auto add = [&](QMenu *to, const char *name) {
        QAction *action = to->addAction(s(name));
        QObject::connect(action, &QAction::triggered, [&ran, name] { ran.append(s(name)); });
        return action;
    };
    add(&menu, "first");
    QAction *second = add(&menu, "second");
    QAction *off = add(&menu, "off");
    off->setEnabled(false);
    QMenu *submenu = menu.addMenu(s("More"));
    add(submenu, "inner");
    QObject::connect(&menu, &QMenu::triggered, &menu, &QMenu::close);
    const auto open = [&] {
        menu.popup(owner.mapToGlobal(QPoint(10, 10)));
        return TestEnvironment::waitUntil([&] { return menu.isVisible(); });
    };

    ASSERT_TRUE(open());
    QAccessibleInterface *first = entryNamed(&menu, s("first"));
    QAccessibleInterface *inner = entryNamed(submenu, s("inner"));
    press(first);
    EXPECT_EQ(ran, QStringList { s("first") }) << "pressed while open, and that closed it";
    QCoreApplication::processEvents();
    press(first);
    press(inner);
    second->trigger();
    EXPECT_EQ(ran, QStringList { s("first") }) << "nothing once closed";

    // Opened again, its entries run again, from the keyboard too; the one its
    // owner disabled stays disabled.
    ASSERT_TRUE(open());
    EXPECT_FALSE(off->isEnabled());
    press(inner);
    ASSERT_TRUE(open());
    menu.setActiveAction(second);
    QTest::keyClick(&menu, Qt::Key_Return);
    EXPECT_EQ(ran, (QStringList { s("first"), s("inner"), s("second") }));
}

// Alt+Down moves a folder and a screen reader hears it at its new place,
// described as moved. The word goes with the next key in the folder list or
// the keyboard leaving it, and its going is told: a screen reader keeps the
// descriptions it has read, and would say "Moved down" on that folder, or on
// the row that comes to stand where it was, long after.
TEST(BrowseScreenReader, TheWordOfAFoldersMoveGoesWithTheNextKeyAndSaysSo)
{
    LoginsWindow w;
    VHSidebarView *sidebar = w.window->sidebarView();
    const auto description = [&](int row) {
        return sidebar->presenter()
            .model()
            .index(row)
            .data(Qt::AccessibleDescriptionRole)
            .toString()
            .toStdString();
    };
    ASSERT_TRUE(w.giveKeyboard(w.folders()));
    AccessibleEvents events;
    QTest::keyClick(w.folders(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(sidebar->presenter().waitIdle(TestEnvironment::GenerousWaitMs));
    const int moved = sidebar->presenter().model().rowOfUuid(w.logins->uuid());
    ASSERT_EQ(moved, 2);
    EXPECT_EQ(last(events.focused()), "list item Web Logins") << joined(events.focused());
    EXPECT_EQ(description(moved), "Moved down");

    // The next key, which chooses another folder here.
    events.clear();
    QTest::keyClick(w.folders(), Qt::Key_Down);
    ASSERT_NE(sidebar->selectedUuid(), w.logins->uuid());
    EXPECT_EQ(description(moved), "");
    EXPECT_TRUE(events.described().contains(s("Web Logins: "))) << joined(events.described());

    // The keyboard leaving the list, the folder still chosen.
    QTest::keyClick(w.folders(), Qt::Key_Up);
    QTest::keyClick(w.folders(), Qt::Key_Up, Qt::AltModifier);
    ASSERT_TRUE(sidebar->presenter().waitIdle(TestEnvironment::GenerousWaitMs));
    ASSERT_EQ(sidebar->selectedUuid(), w.logins->uuid());
    ASSERT_EQ(description(moved - 1), "Moved up");
    events.clear();
    ASSERT_TRUE(w.giveKeyboard(w.items()));
    EXPECT_EQ(description(moved - 1), "");
    EXPECT_TRUE(events.described().contains(s("Web Logins: "))) << joined(events.described());
}

// A search says what it found whenever that changes, while the keyboard stays
// in the field; Move to Trash says what it does.
TEST(BrowseScreenReader, ASearchSaysWhatItFoundAndMoveToTrashSaysWhatItDoes)
{
    LoginsWindow w;
    QLineEdit *search = w.window->sidebarView()->searchField();
    ASSERT_TRUE(w.giveKeyboard(search));
    AccessibleEvents events;
    const auto said = [&] { return events.takeAnnounced().toStdString(); };
    const auto listed = [&](int rows) {
        return TestEnvironment::waitUntil([&] {
            return w.items()->model()->rowCount() == rows && !w.window->itemView()->presenter().fetcher().isBusy();
        });
    };

    QTest::keyClicks(search, s("a"));
    ASSERT_TRUE(listed(3));
    EXPECT_EQ(said(), "3 items found");
    QTest::keyClicks(search, s("l"));
    ASSERT_TRUE(listed(1));
    EXPECT_EQ(said(), "1 item found");
    // The same result for another key, or again after a refill (the other
    // program writing, say), is not news.
    QTest::keyClicks(search, s("p"));
    QTest::qWait(100);
    ASSERT_TRUE(listed(1));
    EXPECT_EQ(said(), "");
    QTest::keyClicks(search, s("z"));
    ASSERT_TRUE(listed(0));
    EXPECT_EQ(said(), "No matches found");
    QTest::keyClicks(search, s("z"));
    w.window->databaseUpdated();
    QTest::qWait(100);
    ASSERT_TRUE(listed(0));
    EXPECT_EQ(said(), "");
    EXPECT_TRUE(search->hasFocus());
    QTest::keyClick(search, Qt::Key_Backspace);
    QTest::keyClick(search, Qt::Key_Backspace);
    ASSERT_TRUE(listed(1));
    EXPECT_EQ(said(), "1 item found");

    // Move to Trash, from the list. It says what it does at once; the write
    // then refills the search, which has lost its one hit: the list now shows
    // "No matches found", and the keyboard, still in the list, hears so.
    ASSERT_TRUE(w.giveKeyboard(w.items()));
    w.items()->setCurrentIndex(w.items()->model()->index(0, 0));
    events.clear();
    w.window->itemView()->moveToTrash();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.trashed(w.made.at(0)); }));
    ASSERT_TRUE(listed(0));
    EXPECT_EQ(said(), "Moving 1 item to the Trash… | No matches found");
}

// Tab into the list focuses its first row without selecting it. A key that
// would move the row but cannot (Home there, Down in a list of one row)
// selects it, and a screen reader hears so: it names a row that keeps the
// focus only once. A key that moves the row selects as ever, without a word.
TEST(BrowseScreenReader, AKeyThatCannotMoveTheFocusedRowSelectsItAndSaysSo)
{
    LoginsWindow w;
    ASSERT_TRUE(w.giveKeyboard(w.window->sidebarView()->searchField()));
    ASSERT_TRUE(w.giveKeyboard(w.items()));
    ASSERT_TRUE(w.items()->selectionModel()->selectedRows().isEmpty());
    AccessibleEvents events;
    QTest::keyClick(w.items(), Qt::Key_Home);
    EXPECT_EQ(w.window->itemView()->selectedUuid(), w.made.at(0)->uuid());
    EXPECT_EQ(joined(events.announced()), "alpha selected");
    events.clear();
    QTest::keyClick(w.items(), Qt::Key_Down);
    EXPECT_EQ(w.window->itemView()->selectedUuid(), w.made.at(1)->uuid());
    EXPECT_EQ(joined(events.announced()), "");

    // A list of one row.
    QLineEdit *search = w.window->sidebarView()->searchField();
    ASSERT_TRUE(w.giveKeyboard(search));
    QTest::keyClicks(search, s("gam"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        return w.items()->model()->rowCount() == 1 && !w.window->itemView()->presenter().fetcher().isBusy();
    }));
    w.items()->selectionModel()->clearSelection();
    ASSERT_TRUE(w.giveKeyboard(w.items()));
    ASSERT_EQ(w.items()->currentIndex().row(), 0);
    events.clear();
    QTest::keyClick(w.items(), Qt::Key_Down);
    EXPECT_EQ(w.window->itemView()->selectedUuid(), w.made.at(2)->uuid());
    EXPECT_EQ(joined(events.announced()), "gamma selected");
}
