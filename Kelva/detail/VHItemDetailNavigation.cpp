#include "VHItemDetailNavigation.h"

#include "VHDetailPresenter.h"
#include "VHDetailTableModel.h"
#include "VHDetailTableView.h"
#include "VHItemDetailPopovers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

VHItemDetailNavigation::VHItemDetailNavigation(QWidget *pane, VHDetailPresenter *presenter,
    VHDetailTableView *table, VHDetailTableModel *model, QLineEdit *title, VHItemDetailPopovers &popovers,
    const QList<QWidget *> &buttons)
    : QObject(pane)
    , m_pane(pane)
    , m_presenter(presenter)
    , m_table(table)
    , m_model(model)
    , m_title(title)
    , m_popovers(popovers)
    , m_buttons(buttons)
{
    m_title->installEventFilter(this);
    m_table->installEventFilter(this);
    for (QWidget *button : m_buttons)
        button->installEventFilter(this);
}

bool VHItemDetailNavigation::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && handleEditKey(watched, static_cast<QKeyEvent *>(event)))
        return true;
    return QObject::eventFilter(watched, event);
}

bool VHItemDetailNavigation::handleEditKey(QObject *from, const QKeyEvent *event)
{
    if (!m_presenter->editMode())
        return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Escape:
        // The generator or the date picker first; then Escape leaves edit mode without saving.
        if (!m_popovers.closeFieldPopover())
            m_presenter->cancel();
        return true;
    case Qt::Key_Up:
        return modifiers == Qt::ControlModifier && moveCustomRowByKeyboard(from, true);
    case Qt::Key_Down:
        if (modifiers == Qt::ControlModifier)
            return moveCustomRowByKeyboard(from, false);
        // Alt+Down in a date's field gives the keyboard to its picker.
        return modifiers == Qt::AltModifier && m_popovers.focusDatePicker();
    case Qt::Key_Tab:
        return modifiers == Qt::NoModifier && navigate(from, VHDetailNavigation::Key::Tab);
    case Qt::Key_Backtab:
        return navigate(from, VHDetailNavigation::Key::Backtab);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In a note's several lines Return starts a new line; Tab moves on.
        return modifiers == Qt::NoModifier && !qobject_cast<const QPlainTextEdit *>(from) && from != m_table
            && navigate(from, VHDetailNavigation::Key::Return);
    default:
        return false;
    }
}

bool VHItemDetailNavigation::navigate(QObject *from, VHDetailNavigation::Key key)
{
    using Key = VHDetailNavigation::Key;
    const bool back = key == Key::Backtab;
    const Qt::FocusReason reason = back ? Qt::BacktabFocusReason : Qt::TabFocusReason;
    // Edit mode goes round: the title, the fields (a custom field's delete
    // button after its value), the buttons under the title, the title again.
    const QList<QWidget *> buttons = buttonStops();
    int row = VHDetailNavigation::Title;
    bool fromLabel = false;
    bool fromValue = false;
    if (const qsizetype at = buttons.indexOf(qobject_cast<QWidget *>(from)); at >= 0) {
        if (key == Key::Return)
            return false; // Return presses the button
        if (!back) {
            focusControl(at + 1 < buttons.size() ? buttons.at(at + 1) : m_title, reason);
            return true;
        }
        if (at > 0) {
            focusControl(buttons.at(at - 1), reason);
            return true;
        }
        row = m_model->rowCount(); // before the first button: the last field
    } else if (const int deleteRow = rowOfDeleteButton(from); deleteRow >= 0) {
        if (key == Key::Return)
            return false;
        if (back) {
            focusValue(deleteRow);
            return true;
        }
        row = deleteRow;
    } else if (from == m_title) {
        if (back && !buttons.isEmpty()) {
            focusControl(buttons.last(), reason);
            return true;
        }
    } else {
        const QModelIndex current = cellOf(from);
        if (!current.isValid())
            return false;
        row = current.row();
        fromLabel = current.column() == VHDetailTableModel::LabelColumn;
        fromValue = current.column() == VHDetailTableModel::ValueColumn;
    }
    if (key == Key::Tab && fromValue) {
        if (QWidget *remove = deleteButtonOf(row)) {
            focusControl(remove, reason);
            return true;
        }
    }
    const int target = VHDetailNavigation::next(navigationRows(), row, fromLabel, key);
    if (back && target != VHDetailNavigation::Title) {
        if (QWidget *remove = deleteButtonOf(target)) {
            focusControl(remove, reason);
            return true;
        }
    }
    m_table->commitOpenEditor();
    if (target == VHDetailNavigation::Title) {
        // Past the last field Tab goes on to the buttons; Return, as always, to the title.
        focusControl(key == Key::Tab && !buttons.isEmpty() ? buttons.first() : m_title, reason);
        return true;
    }
    // The field opens, and asks for the generator when it is a password's.
    const QModelIndex index = m_model->index(target, VHDetailTableModel::ValueColumn);
    m_table->openField(index);
    if (!(index.flags() & Qt::ItemIsEditable)) {
        // A check box: no generator or date picker.
        m_popovers.closeFieldPopovers();
    }
    return true;
}

QList<VHDetailNavigation::Row> VHItemDetailNavigation::navigationRows() const
{
    QList<VHDetailNavigation::Row> rows;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const QModelIndex value = m_model->index(r, VHDetailTableModel::ValueColumn);
        const VHRowItemPtr row = m_model->rowAt(r);
        rows.append({ !row->key().isEmpty(),
            row->isSavable() && (value.flags() & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)) });
    }
    return rows;
}

QList<QWidget *> VHItemDetailNavigation::buttonStops() const
{
    QList<QWidget *> stops;
    for (QWidget *button : m_buttons) {
        if (button->isVisibleTo(m_pane) && button->isEnabled())
            stops.append(button);
    }
    return stops;
}

void VHItemDetailNavigation::focusControl(QWidget *control, Qt::FocusReason reason)
{
    // A button holds no value: whatever popover served the field left behind goes.
    m_table->commitOpenEditor();
    m_popovers.closeFieldPopovers();
    if (control == m_title) {
        control->setFocus(reason);
        m_title->selectAll();
        return;
    }
    if (m_table->isAncestorOf(control))
        m_table->scrollTo(m_model->index(rowOfDeleteButton(control), VHDetailTableModel::DeleteColumn));
    control->setFocus(reason);
}

QModelIndex VHItemDetailNavigation::cellOf(const QObject *from) const
{
    // A field or check box the table holds stands for its cell, which the
    // mouse may have reached without making it the current one.
    for (int row = 0; from && from != m_table && row < m_model->rowCount(); ++row) {
        for (const int column : { int(VHDetailTableModel::LabelColumn), int(VHDetailTableModel::ValueColumn) }) {
            const QModelIndex index = m_model->index(row, column);
            if (QWidget *widget = m_table->indexWidget(index); widget && widget == from)
                return index;
        }
    }
    return m_table->currentIndex();
}

QWidget *VHItemDetailNavigation::deleteButtonOf(int row) const
{
    return m_table->indexWidget(m_model->index(row, VHDetailTableModel::DeleteColumn));
}

int VHItemDetailNavigation::rowOfDeleteButton(const QObject *button) const
{
    if (!button || button->objectName() != QLatin1String("deleteCustomRowButton"))
        return -1;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (deleteButtonOf(row) == button)
            return row;
    }
    return -1;
}

bool VHItemDetailNavigation::moveCustomRowByKeyboard(QObject *from, bool up)
{
    int row = rowOfDeleteButton(from);
    const bool onButton = row >= 0;
    bool onLabel = false;
    if (!onButton) {
        const QModelIndex current = m_table->currentIndex();
        if (!current.isValid() || (from != m_table && !m_table->isAncestorOf(qobject_cast<QWidget *>(from))))
            return false;
        row = current.row();
        onLabel = current.column() == VHDetailTableModel::LabelColumn;
    }
    const VHRowItemPtr item = m_model->rowAt(row);
    if (!item || !item->isUserdefined())
        return false;
    const QString key = item->key();
    m_table->commitOpenEditor();
    // The same rule as a drop above a row: among the custom rows only.
    if (!m_presenter->moveCustomRow(row, up ? row - 1 : row + 2)) {
        QApplication::beep(); // the first one up, or the last one down
        return true;
    }
    const int moved = m_model->rowOfKey(key);
    if (onButton) {
        if (QWidget *remove = deleteButtonOf(moved))
            focusControl(remove, Qt::OtherFocusReason);
        return true;
    }
    m_table->openField(
        m_model->index(moved, onLabel ? VHDetailTableModel::LabelColumn : VHDetailTableModel::ValueColumn));
    return true;
}

bool VHItemDetailNavigation::focusValue(int row)
{
    // The first value that can be typed in from `row` on. Its field opens even
    // when its cell is the current one already (edit mode entered again on the
    // same item), where making it current opens nothing.
    for (int r = std::max(row, 0); r < m_model->rowCount(); ++r) {
        const QModelIndex index = m_model->index(r, VHDetailTableModel::ValueColumn);
        if (index.flags() & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)) {
            m_table->openField(index);
            return true;
        }
    }
    m_table->setFocus(Qt::OtherFocusReason);
    return false;
}
