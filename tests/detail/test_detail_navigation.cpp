// Tab, Return and Shift-Tab in edit mode: the rule as a table over rows, and
// the same moves on a real pane, round to the title and back.
#include "Defaults.h"
#include "DetailPaneFixture.h"
#include "StoreTestSupport.h"
#include "VHDetailHeaderView.h"
#include "VHDetailNavigation.h"
#include "VHDetailPresenter.h"
#include "VHDetailTableModel.h"
#include "VHDetailTableView.h"
#include "VHBrowseState.h"
#include "VHDetailView.h"
#include "VHItemDetailView.h"
#include "VHTypes.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Nav = VHDetailNavigation;
constexpr int T = Nav::Title;

// A row as a letter: 'e' takes input, 'r' read only (a header, a date of the
// item), 'k' takes input but has no key.
QList<Nav::Row> rows(const char *shape)
{
    QList<Nav::Row> out;
    for (const char *c = shape; *c; ++c)
        out.append({ *c != 'k', *c == 'e' || *c == 'k' });
    return out;
}

TEST(DetailNavigation, EveryMoveEndsOnAFieldOrTheTitle)
{
    struct Case
    {
        const char *shape;
        int from;
        bool fromLabel;
        Nav::Key key;
        int expected;
    };
    const Case cases[] = {
        // Tab and Return: to the next row that takes input, past the end to the title.
        { "reerr", T, false, Nav::Key::Tab, 1 },
        { "reerr", 1, false, Nav::Key::Tab, 2 },
        { "reerr", 2, false, Nav::Key::Tab, T },
        { "reerr", 2, false, Nav::Key::Return, T },
        { "rerke", 1, false, Nav::Key::Return, 4 }, // a row without a key is passed over
        // From a custom row's label: its own value first.
        { "rere", 3, true, Nav::Key::Tab, 3 },
        { "rerr", 3, true, Nav::Key::Tab, T },
        // Shift-Tab: back to the previous field, before the first to the title;
        // from the title, the last row is a candidate too.
        { "reerr", 2, false, Nav::Key::Backtab, 1 },
        { "reerr", 1, false, Nav::Key::Backtab, T },
        { "reerre", T, false, Nav::Key::Backtab, 5 },
        { "reerr", T, false, Nav::Key::Backtab, 2 },
        { "rere", 3, true, Nav::Key::Backtab, 1 },
        // Nothing takes input (a trashed item, hidden rows): every key lands on the title.
        { "rrr", T, false, Nav::Key::Tab, T },
        { "rrr", 1, false, Nav::Key::Tab, T },
        { "rrr", T, false, Nav::Key::Backtab, T },
        { "", T, false, Nav::Key::Tab, T },
        { "", T, false, Nav::Key::Backtab, T },
        // A position past the rows (they shrank meanwhile) still ends.
        { "ee", 7, false, Nav::Key::Tab, T },
        { "ee", 7, false, Nav::Key::Backtab, 1 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(Nav::next(rows(c.shape), c.from, c.fromLabel, c.key), c.expected)
            << c.shape << " from " << c.from << " key " << int(c.key);
}

TEST(DetailNavigation, TabFromAnyFieldReachesTheTitleWithinOneRound)
{
    // Whatever the rows, Tab repeated from the title visits each field once and
    // comes back to the title: no cycle that never leaves.
    const char *shapes[] = { "e", "r", "rerere", "kkk", "eeeee", "rrrre", "errrr" };
    for (const char *shape : shapes) {
        const QList<Nav::Row> list = rows(shape);
        int at = T;
        int steps = 0;
        do {
            at = Nav::next(list, at, false, Nav::Key::Tab);
            ASSERT_LE(++steps, list.size() + 1) << shape;
        } while (at != T);
    }
}

class DetailNavigationInPane : public DetailPaneFixture
{
};

TEST_F(DetailNavigationInPane, ThePaneMovesTheKeyboardRoundTheFieldsAndTheTitle)
{
    Setup setup;
    setup.size = {700, 900};
    ASSERT_NO_FATAL_FAILURE(openPane(QStringLiteral("nav"), setup));
    const VHItemPtr logins = folder(VHFolderTypeWebLogins);
    QApplication::setActiveWindow(container->view());
    VHItemPtr item = VHItem::itemWithTitle(QStringLiteral("Bank"), VHItemTypeWebLogin);
    item->setParentItem(logins);
    ASSERT_TRUE(store->database->saveItem(item));
    container->changeItem(item);
    ASSERT_TRUE(waitFor([&] { return !container->presenter()->isLoading() && container->presenter()->item(); }));
    container->edit();
    QCoreApplication::processEvents();
    VHItemDetailView *pane = container->itemDetailView();
    VHDetailTableModel *model = pane->model();
    QLineEdit *title = pane->headerView()->textField();

    const auto focused = [] { return QApplication::focusWidget(); };
    const auto currentRow = [&] { return pane->tableView()->currentIndex().row(); };
    // Edit mode starts in the first field.
    ASSERT_TRUE(waitFor([&] { return currentRow() == 1; }, 2000));
    // Return moves on like Tab.
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(currentRow(), 2);
    // Shift-Tab from the first field goes to the title, Tab from the title back to it.
    QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), title);
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(currentRow(), 1);
    // Tab round every field and the buttons under the title, back to the title.
    int steps = 0;
    while (focused() != title && steps < model->rowCount() + 2) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        ++steps;
    }
    EXPECT_EQ(focused(), title);
    EXPECT_LE(steps, model->rowCount());
    EXPECT_TRUE(state.editing());
}

} // namespace
