// What a screen reader hears of edit mode on the real window: each field the
// keyboard arrives in is the last focus it hears of, named by its row's label,
// and no caret of another object comes after the field's own (a screen reader
// takes an outdated caret event of the field for its focus and then says
// nothing of it); a check box and a choice say their new value. And what the
// detail pane shows, and says, while several items are selected.
#include "AccessibleEvents.h"
#include "BrowseWindow.h"
#include "VHDetailHeaderView.h"
#include "VHDetailTableModel.h"
#include "VHDetailTableView.h"
#include "VHItemDetailView.h"
#include "VHTypes.h"
#include "VHWindowAccessible.h"

#include <QAbstractItemView>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolTip>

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

struct EditWindow
{
    // The program's own accessible interfaces, as its main() installs them.
    EditWindow() { VHWindowAccessible::install(); }

    // Shows a new item of `type` in the folder of `folderType` with `fields`.
    void show(qint64 type, qint64 folderType, const QJsonObject &fields)
    {
        VHItemPtr item = VHItem::itemWithTitle(s("Shown"), type);
        item->setParentItem(w.folderOfType(folderType));
        item->setData(QJsonObject { { s("fields"), fields } });
        ASSERT_TRUE(w.showSaved(item));
        w.window->window()->activateWindow();
        w.window->itemView()->makeFirstResponder();
    }
    VHDetailTableView *table() const { return w.window->detailView()->itemDetailView()->tableView(); }
    void editWithCtrlE()
    {
        press(Qt::Key_E, Qt::ControlModifier);
        ASSERT_TRUE(TestEnvironment::waitUntil(
            [&] { return w.window->browseState().editing() && table()->isAncestorOf(QApplication::focusWidget()); }));
    }

    OpenWindow w;
};

// Where the screen reader is left, and whether a caret event of another object
// came after the last one of that field (which outdates the field's own
// earlier one): "text URL", or "text URL, but a later caret of Username".
std::string arrival(const AccessibleEvents &heard)
{
    const QList<AccessibleEvents::Event> events = heard.events();
    qsizetype focus = -1;
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (events.at(i).type == QAccessible::Focus)
            focus = i;
    }
    if (focus < 0)
        return "no focus";
    QString said = heard.focused().constLast();
    if (events.at(focus).role == QAccessible::EditableText) {
        QString lastCaret;
        for (qsizetype i = 0; i < events.size(); ++i) {
            if (events.at(i).type == QAccessible::TextCaretMoved)
                lastCaret = events.at(i).name + (i > focus ? QString() : s(" (before the focus)"));
        }
        if (lastCaret != events.at(focus).name)
            said += s(", but a later caret of ") + lastCaret;
    }
    return said.toStdString();
}

TEST(DetailScreenReader, EachFieldArrivedInIsTheLastFocusHeardAndNamedByItsLabel)
{
    EditWindow e;
    ASSERT_NO_FATAL_FAILURE(e.show(VHItemTypeWebLogin, VHFolderTypeWebLogins,
        QJsonObject { { s("url"), s("https://bank.example") }, { s("username"), s("me") },
            { s("password"), s("old secret") } }));
    AccessibleEvents heard;
    ASSERT_NO_FATAL_FAILURE(e.editWithCtrlE());
    EXPECT_EQ(arrival(heard), "text URL");
    // Each Tab, the password's generator opening with fields of its own, and
    // the check box, then the empty note.
    for (const char *next : { "text Username", "text Password", "check box Auto login", "text Note" }) {
        heard.clear();
        press(Qt::Key_Tab);
        EXPECT_EQ(arrival(heard), next);
    }
    // Edit mode entered again: the same.
    press(Qt::Key_Escape);
    heard.clear();
    ASSERT_NO_FATAL_FAILURE(e.editWithCtrlE());
    EXPECT_EQ(arrival(heard), "text URL");
    press(Qt::Key_Escape);
}

TEST(DetailScreenReader, ACheckBoxAndAChoiceSayTheirNewValue)
{
    EditWindow e;
    ASSERT_NO_FATAL_FAILURE(e.show(VHItemTypeWebLogin, VHFolderTypeWebLogins, QJsonObject { { s("username"), s("me") } }));
    ASSERT_NO_FATAL_FAILURE(e.editWithCtrlE());
    for (int tab = 0; tab < 5 && QApplication::focusWidget()->accessibleName() != s("Auto login"); ++tab)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget()->accessibleName(), s("Auto login"));
    AccessibleEvents heard;
    for (const bool on : { true, false }) {
        heard.clear();
        press(Qt::Key_Space);
        QStringList turned;
        for (const AccessibleEvents::Event &event : heard.events()) {
            if (event.type == QAccessible::StateChanged)
                turned.append(event.name);
        }
        EXPECT_EQ(turned, QStringList { s("Auto login") }) << (on ? "on" : "off");
        const QModelIndex box = e.table()->model()->index(
            e.w.window->detailView()->itemDetailView()->model()->rowOfKey(s("autoLogin")), VHDetailTableModel::ValueColumn);
        EXPECT_EQ(box.data(Qt::CheckStateRole).toInt() == Qt::Checked, on);
    }
    press(Qt::Key_Escape);

    EditWindow chat;
    ASSERT_NO_FATAL_FAILURE(chat.show(VHItemTypeInstantMessenger, VHFolderTypeAccounts, QJsonObject { { s("type"), s("Skype") } }));
    ASSERT_NO_FATAL_FAILURE(chat.editWithCtrlE());
    auto *choice = qobject_cast<QComboBox *>(QApplication::focusWidget());
    ASSERT_TRUE(choice);
    heard.clear();
    press(Qt::Key_Down);
    ASSERT_EQ(choice->currentText(), s("Hangouts"));
    // The new choice comes as text inserted, and the combo box's text, all of
    // it selected, is the choice: what a screen reader says of it.
    QStringList inserted;
    for (const AccessibleEvents::Event &event : heard.events()) {
        if (event.type == QAccessible::TextInserted)
            inserted.append(event.name);
    }
    EXPECT_EQ(inserted, QStringList { s("Type") });
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(choice)->textInterface();
    ASSERT_TRUE(text);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(text->text(start, end), s("Hangouts"));
    // The list that drops down is named as the field is.
    EXPECT_EQ(choice->view()->accessibleName(), s("Type"));
    press(Qt::Key_Escape);
}

// No word a screen reader was told goes stale unheard: a field relabelled
// while edited renames its cells (its delete button's among them) with an
// event each, and the delete button and the title field have no description
// that changes without one. Their tool tips stood as descriptions and changed
// in silence: "Delete field Untitled" after the field became "PIN", the old
// title after a new one was typed.
TEST(DetailScreenReader, NoNameOrDescriptionChangesUnheard)
{
    EditWindow e;
    VHItemPtr item = VHItem::itemWithTitle(s("Bank"), VHItemTypeWebLogin);
    item->setParentItem(e.w.folderOfType(VHFolderTypeWebLogins));
    item->setData(QJsonObject { { s("customFields"),
        QJsonArray { QJsonObject { { s("type"), VHRowTypeText }, { s("key"), s("pin") },
            { s("label"), s("Untitled") }, { s("value"), s("1111") } } } } });
    ASSERT_TRUE(e.w.showSaved(item));
    e.w.window->window()->activateWindow();
    e.w.window->itemView()->makeFirstResponder();
    ASSERT_NO_FATAL_FAILURE(e.editWithCtrlE());
    VHItemDetailView *pane = e.w.window->detailView()->itemDetailView();
    VHDetailTableView *table = pane->tableView();
    const int pin = pane->model()->rowOfKey(s("pin"));
    QWidget *remove = table->indexWidget(pane->model()->index(pin, VHDetailTableModel::DeleteColumn));
    ASSERT_TRUE(remove);
    QLineEdit *title = pane->headerView()->textField();
    const auto description = [](QWidget *widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Description);
    };
    const QString removeBefore = description(remove);
    const QString titleBefore = description(title);

    AccessibleEvents heard;
    const QModelIndex label = pane->model()->index(pin, VHDetailTableModel::LabelColumn);
    ASSERT_TRUE(table->openField(label));
    auto *labelField = qobject_cast<QLineEdit *>(table->indexWidget(label));
    ASSERT_TRUE(labelField);
    labelField->selectAll();
    QTest::keyClicks(labelField, s("PIN"));
    press(Qt::Key_Tab);
    ASSERT_EQ(pane->model()->rowAt(pin)->label(), s("PIN"));
    title->setFocus();
    title->selectAll();
    QTest::keyClicks(title, s("Harbour"));
    ASSERT_EQ(title->text(), s("Harbour"));

    QStringList renamedCells;
    QStringList described;
    for (const AccessibleEvents::Event &event : heard.events()) {
        if (event.type == QAccessible::NameChanged && event.role == QAccessible::Cell)
            renamedCells.append(event.name);
        if (event.type == QAccessible::DescriptionChanged)
            described.append(event.objectName);
    }
    EXPECT_TRUE(renamedCells.contains(s("Delete field PIN"))) << renamedCells.join(u", ").toStdString();
    EXPECT_TRUE(renamedCells.contains(s("PIN"))) << renamedCells.join(u", ").toStdString();
    if (description(remove) != removeBefore)
        EXPECT_TRUE(described.contains(remove->objectName())) << "now " << description(remove).toStdString();
    if (description(title) != titleBefore)
        EXPECT_TRUE(described.contains(title->objectName())) << "now " << description(title).toStdString();
    // The title's tool tip, shown when asked for, is the title typed.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), title->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(title, &help);
    EXPECT_EQ(QToolTip::text(), s("Harbour"));
    QToolTip::hideText();
    press(Qt::Key_Escape);
}

// Two items selected (a click, then Ctrl+click): the pane shows neither,
// says "Multiple selection", and a screen reader hears it; one selected again,
// the pane shows it. The pane went on showing the first item's fields.
TEST(DetailScreenReader, SeveralItemsSelectedShowAndSayMultipleSelection)
{
    EditWindow e;
    const VHItemPtr logins = e.w.folderOfType(VHFolderTypeWebLogins);
    VHItemPtr alpha = VHItem::itemWithTitle(s("Alpha"), VHItemTypeWebLogin);
    alpha->setParentItem(logins);
    ASSERT_TRUE(e.w.f.store->saveItem(alpha));
    VHItemPtr beta = VHItem::itemWithTitle(s("Beta"), VHItemTypeWebLogin);
    beta->setParentItem(logins);
    ASSERT_TRUE(e.w.showSaved(beta));
    VHDetailView *detail = e.w.window->detailView();
    QListView *list = e.w.items();
    const auto rowOf = [&](const QString &uuid) {
        return list->model()->index(e.w.window->itemView()->presenter().model().rowOfUuid(uuid), 0);
    };
    const auto click = [&](const QString &uuid, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualRect(rowOf(uuid)).center());
    };
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return rowOf(alpha->uuid()).isValid() && rowOf(beta->uuid()).isValid(); }));

    click(alpha->uuid(), Qt::NoModifier);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return e.w.shownInDetail() == alpha->uuid(); }));
    AccessibleEvents heard;
    click(beta->uuid(), Qt::ControlModifier);
    ASSERT_EQ(list->selectionModel()->selectedRows().size(), 2);
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return detail->placeholder()->isVisible(); }));
    EXPECT_EQ(e.w.shownInDetail(), QString());
    EXPECT_EQ(detail->placeholder()->accessibleName(), s("Multiple selection"));
    EXPECT_EQ(heard.announced(), QStringList { s("Multiple selection") });

    // Up from Beta to Alpha alone.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Up);
    ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return e.w.shownInDetail() == alpha->uuid(); }));
    EXPECT_FALSE(detail->placeholder()->isVisible());
    EXPECT_EQ(heard.announced(), QStringList { s("Multiple selection") });
}

} // namespace
