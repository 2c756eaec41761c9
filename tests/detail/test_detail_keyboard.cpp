// Editing an item on the real window with the keyboard alone: Tab goes round
// every field, a custom field's delete button and the buttons under the title;
// custom fields move with Ctrl+Up and Ctrl+Down, are added from "Add Field" and
// deleted from their button; one Escape closes the password generator and the
// next ends editing. And the two ways an assistive technology edits and acts:
// text set through the EditableText interface is saved, and a cell's action
// opens its row's actions as a click does.
#include "AccessibleTree.h"
#include "BrowseWindow.h"
#include "VHBroadcasterWindow.h"
#include "StoreTestSupport.h"
#include "VHDetailHeaderView.h"
#include "VHDetailPresenter.h"
#include "VHDetailTableModel.h"
#include "VHDetailTableView.h"
#include "VHItemDetailView.h"
#include "VHPopover.h"
#include "VHTypes.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QJsonArray>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QWidget *focused()
{
    return QApplication::focusWidget();
}

std::string focusName()
{
    return focused() ? focused()->objectName().toStdString() : std::string("(none)");
}

void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    ASSERT_TRUE(focused());
    QTest::keyClick(focused(), Qt::Key(key), modifiers);
    QCoreApplication::processEvents();
}

// The keys of the custom fields in their order in the pane.
QStringList customKeys(const VHItemDetailView *pane)
{
    QStringList keys;
    for (int row = 0; row < pane->model()->rowCount(); ++row) {
        if (pane->model()->rowAt(row)->isUserdefined())
            keys.append(pane->model()->rowAt(row)->key());
    }
    return keys;
}

QStringList storedCustomLabels(const VHItemPtr &item)
{
    QStringList labels;
    for (const QJsonValue &entry : item->dataValue(s("customFields")).toArray())
        labels.append(entry.toObject().value(s("label")).toString());
    return labels;
}

TEST(DetailKeyboard, EditModeIsWalkedAndSavedWithTheKeyboardAlone)
{
    OpenWindow w;
    const VHItemPtr logins = w.folderOfType(VHFolderTypeWebLogins);
    VHItemPtr login = VHItem::itemWithTitle(s("Bank"), VHItemTypeWebLogin);
    login->setParentItem(logins);
    const auto custom = [](const char *key, const char *label, const char *value) {
        return QJsonObject { { s("type"), VHRowTypeText }, { s("key"), s(key) }, { s("label"), s(label) },
            { s("value"), s(value) } };
    };
    login->setData(QJsonObject {
        { s("fields"),
            QJsonObject { { s("url"), s("https://bank.example") }, { s("username"), s("me") },
                { s("password"), s("old secret") } } },
        { s("customFields"), QJsonArray { custom("pin", "PIN", "1111"), custom("hint", "Hint", "blue") } } });
    ASSERT_TRUE(w.showSaved(login));
    const QString uuid = login->uuid();
    const auto stored = [&] { return w.stored(uuid); };
    VHDetailView *detail = w.window->detailView();
    const VHBrowseState &state = w.window->browseState();
    w.window->window()->activateWindow();
    w.window->itemView()->makeFirstResponder();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return w.items()->hasFocus(); }));

    // A screen reader's action on a value cell opens the row's actions, as a click does.
    VHItemDetailView *pane = detail->itemDetailView();
    ASSERT_TRUE(pane);
    VHDetailTableView *table = pane->tableView();
    {
        QAccessibleInterface *tableInterface = QAccessible::queryAccessibleInterface(table);
        ASSERT_TRUE(tableInterface && tableInterface->tableInterface());
        QAccessibleInterface *cell = tableInterface->tableInterface()->cellAt(
            pane->model()->rowOfKey(s("username")), VHDetailTableModel::ValueColumn);
        ASSERT_TRUE(cell && cell->actionInterface());
        ASSERT_TRUE(cell->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return pane->actionPopover()->isVisible(); }));
        EXPECT_EQ(pane->clickedRowItem()->key(), s("username"));
        EXPECT_TRUE(table->hasFocus() || pane->actionPopover()->isAncestorOf(focused()));
        press(Qt::Key_Escape);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !pane->actionPopover()->isVisible(); }));
    }

    press(Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state.editing(); }));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return table->isAncestorOf(focused()); }));
    const int urlRow = pane->model()->rowOfKey(s("url"));
    EXPECT_EQ(table->currentIndex().row(), urlRow);

    // Back to the title; a voice-control tool replaces its text through the
    // accessibility interface, sending no keys.
    QLineEdit *title = pane->headerView()->textField();
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(focused(), title);
    {
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(title);
        ASSERT_TRUE(field && field->editableTextInterface() && field->textInterface());
        field->editableTextInterface()->replaceText(0, field->textInterface()->characterCount(), s("Harbour Bank"));
    }
    EXPECT_EQ(detail->presenter()->title(), s("Harbour Bank"));

    // Tab round: the fields, each custom field's delete button after its
    // value, then the buttons under the title, then the title again.
    const auto atRow = [&](const char *key) {
        return table->isAncestorOf(focused()) && table->currentIndex().row() == pane->model()->rowOfKey(s(key))
            && table->currentIndex().column() == VHDetailTableModel::ValueColumn;
    };
    const auto deleteButtonOf = [&](const char *key) {
        return table->indexWidget(
            pane->model()->index(pane->model()->rowOfKey(s(key)), VHDetailTableModel::DeleteColumn));
    };
    press(Qt::Key_Tab);
    EXPECT_TRUE(atRow("url"));
    press(Qt::Key_Tab);
    EXPECT_TRUE(atRow("username"));
    press(Qt::Key_Tab);
    EXPECT_TRUE(atRow("password"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return pane->generatorPopover() && pane->generatorPopover()->isVisible(); }));
    press(Qt::Key_Tab);
    EXPECT_TRUE(atRow("autoLogin"));
    EXPECT_FALSE(pane->generatorPopover() && pane->generatorPopover()->isVisible());
    // The check box is named by its field; Right does not leave it for the
    // empty column beside it.
    {
        QAccessibleInterface *focus = QAccessible::queryAccessibleInterface(table)->focusChild();
        ASSERT_TRUE(focus);
        EXPECT_EQ(focus->text(QAccessible::Name), s("Auto login"));
    }
    press(Qt::Key_Right);
    EXPECT_TRUE(atRow("autoLogin"));
    press(Qt::Key_Tab);
    EXPECT_TRUE(atRow("pin"));
    press(Qt::Key_Tab);
    ASSERT_TRUE(deleteButtonOf("pin"));
    EXPECT_EQ(focused(), deleteButtonOf("pin"));
    EXPECT_EQ(focused()->accessibleName(), s("Delete field PIN"));
    press(Qt::Key_Tab);
    EXPECT_TRUE(atRow("hint"));
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), deleteButtonOf("hint"));
    press(Qt::Key_Tab);
    EXPECT_TRUE(atRow("note"));
    press(Qt::Key_Tab);
    EXPECT_EQ(focusName(), "detailFavoriteButton");
    press(Qt::Key_Tab);
    EXPECT_EQ(focusName(), "addCustomRowButton");
    press(Qt::Key_Tab);
    EXPECT_EQ(focusName(), "detailCancelButton");
    press(Qt::Key_Tab);
    EXPECT_EQ(focusName(), "detailSaveButton");
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), title);
    // And back the same way.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusName(), "detailSaveButton");
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusName(), "detailFavoriteButton");
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(atRow("note"));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), deleteButtonOf("hint"));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(atRow("hint"));

    // Favorite, from the keyboard: the store has it at once.
    for (int i = 0; i < 3; ++i) // Hint's delete button, the note, Favorite
        press(Qt::Key_Tab);
    ASSERT_EQ(focusName(), "detailFavoriteButton");
    press(Qt::Key_Space);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        const VHItemPtr item = stored();
        return item && item->dateFavorited() > 0;
    }));
    EXPECT_TRUE(state.editing());

    // Hint moves above PIN and back down, and no further than the last place.
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(atRow("hint"));
    press(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(customKeys(pane), (QStringList { s("hint"), s("pin") }));
    EXPECT_TRUE(atRow("hint"));
    press(Qt::Key_Up, Qt::ControlModifier); // the first custom place: it stays
    EXPECT_EQ(customKeys(pane), (QStringList { s("hint"), s("pin") }));
    press(Qt::Key_Down, Qt::ControlModifier);
    press(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(customKeys(pane), (QStringList { s("pin"), s("hint") }));
    press(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(customKeys(pane), (QStringList { s("hint"), s("pin") }));
    ASSERT_TRUE(atRow("hint"));

    // PIN's delete button, pressed: the keyboard stays in the fields.
    press(Qt::Key_Tab); // Hint's delete button
    press(Qt::Key_Tab); // PIN
    press(Qt::Key_Tab); // PIN's delete button
    ASSERT_EQ(focused(), deleteButtonOf("pin"));
    press(Qt::Key_Space);
    EXPECT_EQ(customKeys(pane), (QStringList { s("hint") }));
    ASSERT_TRUE(focused());
    EXPECT_TRUE(table->isAncestorOf(focused()) || focused() == table);

    // Add Field: its menu of kinds opens on Space; Return takes the first, Text.
    // The new field's label has the keyboard; its value is a Tab away.
    press(Qt::Key_Tab);
    while (focused() && focusName() != "addCustomRowButton" && focused() != title)
        press(Qt::Key_Tab);
    ASSERT_EQ(focusName(), "addCustomRowButton");
    QMenu *kinds = pane->findChild<QMenu *>(s("customRowKinds"));
    ASSERT_TRUE(kinds);
    // The button's menu runs its own loop until it closes: the keys for it
    // come from a timer while it is open.
    QAction *chosen = nullptr;
    QTimer keys;
    keys.setInterval(20);
    QObject::connect(&keys, &QTimer::timeout, kinds, [&] {
        if (!kinds->isVisible())
            return;
        keys.stop();
        QTest::keyClick(kinds, Qt::Key_Down);
        if (kinds->activeAction() != kinds->actions().first())
            QTest::keyClick(kinds, Qt::Key_Up);
        chosen = kinds->activeAction();
        QTest::keyClick(kinds, Qt::Key_Return);
    });
    keys.start();
    press(Qt::Key_Space);
    keys.stop();
    ASSERT_EQ(chosen, kinds->actions().first());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return customKeys(pane).size() == 2; }));
    // The window takes its activation back from the closed menu.
    w.window->window()->activateWindow();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return qobject_cast<QLineEdit *>(focused()); }));
    EXPECT_EQ(table->currentIndex().column(), VHDetailTableModel::LabelColumn);
    qobject_cast<QLineEdit *>(focused())->selectAll();
    QTest::keyClicks(focused(), s("Door"));
    press(Qt::Key_Tab);
    ASSERT_TRUE(qobject_cast<QLineEdit *>(focused()));
    EXPECT_EQ(table->currentIndex().column(), VHDetailTableModel::ValueColumn);
    QTest::keyClicks(focused(), s("4 2"));

    press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !state.editing() && !detail->presenter()->isSaving(); }));
    const VHItemPtr saved = stored();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title(), s("Harbour Bank"));
    EXPECT_EQ(storedCustomLabels(saved), (QStringList { s("Hint"), s("Door") }));
    EXPECT_EQ(saved->dataValue(s("customFields")).toArray().at(1).toObject().value(s("value")).toString(), s("4 2"));
    EXPECT_GT(saved->dateFavorited(), 0);

    // The generator: Alt+Down into it, one Escape closes it and leaves the
    // keyboard in the password field, the next Escape ends editing.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return focused() != nullptr; }));
    press(Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state.editing() && table->isAncestorOf(focused()); }));
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    ASSERT_TRUE(atRow("password"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return pane->generatorPopover() && pane->generatorPopover()->isVisible(); }));
    QWidget *generator = pane->generatorPopover();
    press(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(generator->isAncestorOf(focused()));
    press(Qt::Key_Escape);
    EXPECT_FALSE(pane->generatorPopover() && pane->generatorPopover()->isVisible());
    EXPECT_TRUE(state.editing());
    EXPECT_TRUE(atRow("password"));
    EXPECT_TRUE(qobject_cast<QLineEdit *>(focused()));
    // Nothing opens it again behind the user's back.
    QTest::qWait(50);
    EXPECT_FALSE(pane->generatorPopover() && pane->generatorPopover()->isVisible());
    press(Qt::Key_Escape);
    EXPECT_FALSE(state.editing());
    EXPECT_EQ(stored()->field(s("password")).toString(), s("old secret"));
}

// The edit-mode controls an assistive technology finds and works without the
// keyboard: Add Field opens its menu from its action and can take the focus,
// and the cell under a custom field's delete button (the button itself is a
// widget inside the table, which the tree does not show) is named after it
// and deletes the field from its action.
TEST(DetailKeyboard, AddFieldAndDeleteFieldWorkFromTheirAccessibilityActions)
{
    OpenWindow w;
    const VHItemPtr logins = w.folderOfType(VHFolderTypeWebLogins);
    VHItemPtr login = VHItem::itemWithTitle(s("Bank"), VHItemTypeWebLogin);
    login->setParentItem(logins);
    login->setData(QJsonObject { { s("customFields"),
        QJsonArray { QJsonObject { { s("type"), VHRowTypeText }, { s("key"), s("pin") }, { s("label"), s("PIN") },
            { s("value"), s("1111") } } } } });
    ASSERT_TRUE(w.showSaved(login));
    VHDetailView *detail = w.window->detailView();
    const VHBrowseState &state = w.window->browseState();
    VHItemDetailView *pane = detail->itemDetailView();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(detail->presenter()->edit());
    QCoreApplication::processEvents();
    QAccessibleInterface *tableInterface = QAccessible::queryAccessibleInterface(pane->tableView());
    ASSERT_TRUE(tableInterface && tableInterface->tableInterface());

    // Nothing but the cell's name and action: a screen reader's way to the button.
    const int pinRow = pane->model()->rowOfKey(s("pin"));
    QAccessibleInterface *deleteCell
        = tableInterface->tableInterface()->cellAt(pinRow, VHDetailTableModel::DeleteColumn);
    ASSERT_TRUE(deleteCell && deleteCell->actionInterface());
    EXPECT_EQ(deleteCell->text(QAccessible::Name), s("Delete field PIN"));
    EXPECT_TRUE(tableInterface->tableInterface()
                    ->cellAt(pane->model()->rowOfKey(s("url")), VHDetailTableModel::DeleteColumn)
                    ->text(QAccessible::Name)
                    .isEmpty());
    deleteCell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(customKeys(pane).isEmpty());
    EXPECT_TRUE(state.unsavedChanges());

    QAccessibleInterface *addField = AccessibleTree::find(w.window->window(), QAccessible::ButtonMenu, s("Add Field"));
    ASSERT_TRUE(addField && addField->actionInterface());
    const QStringList actions = addField->actionInterface()->actionNames();
    EXPECT_TRUE(actions.contains(QAccessibleActionInterface::setFocusAction()));
    EXPECT_TRUE(actions.contains(QAccessibleActionInterface::showMenuAction()));
    addField->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_EQ(focusName(), "addCustomRowButton");
    // The menu runs its own loop until it closes: the choice comes from a timer.
    QMenu *kinds = pane->findChild<QMenu *>(s("customRowKinds"));
    ASSERT_TRUE(kinds);
    QTimer choose;
    choose.setInterval(20);
    QObject::connect(&choose, &QTimer::timeout, kinds, [&] {
        if (!kinds->isVisible())
            return;
        choose.stop();
        kinds->actions().first()->trigger();
        kinds->close();
    });
    choose.start();
    addField->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return customKeys(pane).size() == 1; }));
    choose.stop();
}

// What a screen reader reads of a check box and of a custom field's delete
// button: the check box tells its off state as well as its on state, in view
// mode too; the button names the field by the label it has now.
TEST(DetailKeyboard, ACheckBoxTellsBothStatesAndADeleteButtonFollowsItsFieldsLabel)
{
    OpenWindow w;
    const VHItemPtr logins = w.folderOfType(VHFolderTypeWebLogins);
    VHItemPtr login = VHItem::itemWithTitle(s("Bank"), VHItemTypeWebLogin);
    login->setParentItem(logins);
    login->setData(QJsonObject { { s("customFields"),
        QJsonArray { QJsonObject { { s("type"), VHRowTypeText }, { s("key"), s("pin") },
            { s("label"), s("Untitled") }, { s("value"), s("1111") } } } } });
    ASSERT_TRUE(w.showSaved(login));
    VHDetailView *detail = w.window->detailView();
    const VHBrowseState &state = w.window->browseState();
    VHItemDetailView *pane = detail->itemDetailView();
    VHDetailTableView *table = pane->tableView();
    const auto checkBox = [&] {
        QAccessibleInterface *cells = QAccessible::queryAccessibleInterface(table);
        return cells->tableInterface()->cellAt(
            pane->model()->rowOfKey(s("autoLogin")), VHDetailTableModel::ValueColumn);
    };
    const auto walk = [&](const char *what) {
        SCOPED_TRACE(what);
        const QStringList faults = AccessibleTree::faults(w.window->window());
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u"\n").toStdString();
    };
    ASSERT_TRUE(checkBox());
    EXPECT_TRUE(checkBox()->state().checkable);
    EXPECT_FALSE(checkBox()->state().checked);
    EXPECT_EQ(checkBox()->text(QAccessible::Description), s("not checked"));
    walk("view mode, off");

    w.window->window()->activateWindow();
    ASSERT_TRUE(detail->presenter()->edit());
    ASSERT_TRUE(
        TestEnvironment::waitUntil([&] { return state.editing() && table->isAncestorOf(focused()); }));
    ASSERT_TRUE(pane->model()->setData(
        pane->model()->index(pane->model()->rowOfKey(s("autoLogin")), VHDetailTableModel::ValueColumn),
        Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(checkBox()->state().checkable);
    EXPECT_TRUE(checkBox()->state().checked);
    EXPECT_EQ(checkBox()->text(QAccessible::Description), s("checked"));

    // The label typed over: the button says the new one at once.
    const int pin = pane->model()->rowOfKey(s("pin"));
    QWidget *remove = table->indexWidget(pane->model()->index(pin, VHDetailTableModel::DeleteColumn));
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->accessibleName(), s("Delete field Untitled"));
    const QModelIndex label = pane->model()->index(pin, VHDetailTableModel::LabelColumn);
    table->setCurrentIndex(label);
    static_cast<QAbstractItemView *>(table)->edit(label);
    auto *editor = qobject_cast<QLineEdit *>(table->indexWidget(label));
    ASSERT_TRUE(editor);
    editor->setFocus();
    walk("a custom field's label being edited");
    editor->selectAll();
    QTest::keyClicks(editor, s("Temp"));
    press(Qt::Key_Tab);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return pane->model()->rowAt(pin)->label() == s("Temp"); }));
    EXPECT_EQ(remove->accessibleName(), s("Delete field Temp"));
    // Its tool tip, shown when asked for, says the same.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), remove->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(remove, &help);
    EXPECT_EQ(QToolTip::text(), s("Delete field Temp"));
    QToolTip::hideText();
    QAccessibleInterface *cells = QAccessible::queryAccessibleInterface(table);
    EXPECT_EQ(cells->tableInterface()->cellAt(pin, VHDetailTableModel::DeleteColumn)->text(QAccessible::Name),
        s("Delete field Temp"));

    // Saved, view mode shows it on, and still as a check box.
    press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !state.editing(); }));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return checkBox() && checkBox()->state().checked; }));
    EXPECT_TRUE(checkBox()->state().checkable);
    walk("view mode, on");
}

} // namespace
