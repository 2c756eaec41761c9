// The browse panes as a screen reader follows them: from the events they send,
// which is what a screen reader speaks from, more than from the tree it can read.
#include "AccessibleEvents.h"
#include "BrowseWindow.h"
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

