// No key typed in edit mode replaces a whole field, on the real window: edit
// mode entered again on the same item opens its first field, and a key typed
// on a cell whose field is closed goes in after the value.
#include "BrowseWindow.h"
#include "VHDetailTableModel.h"
#include "VHDetailTableView.h"
#include "VHItemDetailView.h"
#include "VHTypes.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    ASSERT_TRUE(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    QCoreApplication::processEvents();
}

struct LoginWindow
{
    LoginWindow()
    {
        VHItemPtr login = VHItem::itemWithTitle(s("Bank"), VHItemTypeWebLogin);
        login->setParentItem(w.folderOfType(VHFolderTypeWebLogins));
        login->setData(QJsonObject { { s("fields"),
            QJsonObject { { s("url"), s("https://bank.example") }, { s("username"), s("me") } } } });
        EXPECT_TRUE(w.showSaved(login));
        uuid = login->uuid();
        w.window->window()->activateWindow();
        w.window->itemView()->makeFirstResponder();
    }

    VHItemDetailView *pane() const { return w.window->detailView()->itemDetailView(); }
    VHDetailTableView *table() const { return pane()->tableView(); }
    QModelIndex value(const char *key) const
    {
        return pane()->model()->index(pane()->model()->rowOfKey(s(key)), VHDetailTableModel::ValueColumn);
    }
    QString shown(const char *key) const { return value(key).data(Qt::EditRole).toString(); }
    // The field that has the keyboard, once there is one.
    QLineEdit *field() const
    {
        QLineEdit *open = nullptr;
        TestEnvironment::waitUntil([&] {
            open = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            return open && table()->isAncestorOf(open);
        });
        return open;
    }
    void editWithCtrlE()
    {
        press(Qt::Key_E, Qt::ControlModifier);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.window->browseState().editing(); }));
    }

    OpenWindow w;
    QString uuid;
};

// Each way out of edit mode, then Ctrl+E again on the same item: its first
// field is open with the caret after the text, so a key typed goes in after
// the address. The cell stayed current: making it current opened nothing, the
// table held the keyboard, and the key typed replaced the whole address.
TEST(ReopenedFields, EditModeEnteredAgainOpensTheFirstFieldWithTheCaretAfterItsText)
{
    for (const int leave : { int(Qt::Key_Escape), int(Qt::Key_S) }) {
        SCOPED_TRACE(leave == Qt::Key_Escape ? "Escape" : "Ctrl+S");
        LoginWindow l;
        ASSERT_NO_FATAL_FAILURE(l.editWithCtrlE());
        QLineEdit *first = l.field();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->accessibleName(), s("URL"));
        press(leave, leave == Qt::Key_S ? Qt::ControlModifier : Qt::NoModifier);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !l.w.window->browseState().editing(); }));

        ASSERT_NO_FATAL_FAILURE(l.editWithCtrlE());
        QLineEdit *again = l.field();
        ASSERT_TRUE(again) << "no field has the keyboard";
        EXPECT_EQ(again->accessibleName(), s("URL"));
        EXPECT_FALSE(again->hasSelectedText());
        EXPECT_EQ(again->cursorPosition(), again->text().size());
        press(Qt::Key_Z);
        EXPECT_EQ(l.shown("url"), s("https://bank.examplez"));
        press(Qt::Key_Escape);
    }
}

// Whatever closed the field, a key typed on its cell opens it and goes in
// after its text; Space too.
TEST(ReopenedFields, AKeyTypedOnAClosedFieldGoesInAfterItsValue)
{
    LoginWindow l;
    ASSERT_NO_FATAL_FAILURE(l.editWithCtrlE());
    ASSERT_TRUE(l.field());
    VHDetailTableView *table = l.table();
    const QModelIndex userName = l.value("username");
    table->setCurrentIndex(userName);
    ASSERT_TRUE(table->indexWidget(userName));
    table->commitOpenEditor();
    ASSERT_FALSE(table->indexWidget(userName));
    ASSERT_EQ(table->currentIndex(), userName);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_X);
    EXPECT_EQ(l.shown("username"), s("mex"));
    table->commitOpenEditor();
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_EQ(l.shown("username"), s("mex "));

    // A check box's cell made current gives its box the keyboard; Space turns it.
    const QModelIndex box = l.value("autoLogin");
    table->commitOpenEditor();
    table->setCurrentIndex(box);
    ASSERT_TRUE(table->indexWidget(box));
    EXPECT_TRUE(table->indexWidget(box)->hasFocus());
    press(Qt::Key_Space);
    EXPECT_EQ(box.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    press(Qt::Key_Escape);
    EXPECT_FALSE(l.w.window->browseState().editing());
}

} // namespace
