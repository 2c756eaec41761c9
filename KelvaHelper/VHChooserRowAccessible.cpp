/*
 * Describes one list row to assistive technology from just a list, a chooser and a row number.
 * Text, place and state are read from the model and the view at each call, so they follow the
 * current data; isValid() guards them, since the widgets may be gone or the model shorter than
 * before. Whether a row counts as an item or a separator comes from its selectable flag. Of the
 * actions, focusing works at once, while pressing and toggling are queued.
 */
#include "VHChooserRowAccessible.h"

#include "VHChooserListModel.h"
#include "VHChooserView.h"

#include <QListView>
#include <QWidget>
#include <QWindow>

VHChooserRowAccessible::VHChooserRowAccessible(QListView *list, VHChooserView *chooser, int row)
    : m_list(list)
    , m_chooser(chooser)
    , m_row(row)
{
}

bool VHChooserRowAccessible::isValid() const
{
    return m_list && m_chooser && m_list->model() && m_row >= 0 && m_row < m_list->model()->rowCount();
}

QObject *VHChooserRowAccessible::object() const
{
    // A row has no QObject of its own, which is why the list registers it and keeps the id.
    return nullptr;
}

QWindow *VHChooserRowAccessible::window() const
{
    return m_list ? m_list->window()->windowHandle() : nullptr;
}

QAccessibleInterface *VHChooserRowAccessible::parent() const
{
    // Qt hands back the list's existing interface here, which lets the list's indexOfChild()
    // compare it with itself.
    return m_list ? QAccessible::queryAccessibleInterface(m_list.data()) : nullptr;
}

QAccessibleInterface *VHChooserRowAccessible::child(int) const
{
    return nullptr;
}

int VHChooserRowAccessible::childCount() const
{
    return 0;
}

int VHChooserRowAccessible::indexOfChild(const QAccessibleInterface *) const
{
    return -1;
}

QAccessibleInterface *VHChooserRowAccessible::childAt(int, int) const
{
    return nullptr;
}

QString VHChooserRowAccessible::text(QAccessible::Text type) const
{
    if (!isValid())
        return {};
    const QModelIndex index = m_list->model()->index(m_row, 0);
    switch (type) {
    case QAccessible::Name:
        return index.data(Qt::AccessibleTextRole).toString();
    case QAccessible::Description:
        return index.data(Qt::AccessibleDescriptionRole).toString();
    default:
        return {};
    }
}

void VHChooserRowAccessible::setText(QAccessible::Text, const QString &) {}

QRect VHChooserRowAccessible::rect() const
{
    if (!isValid())
        return {};
    const QRect visual = m_list->visualRect(m_list->model()->index(m_row, 0));
    if (visual.isEmpty())
        return {};
    return QRect(m_list->viewport()->mapToGlobal(visual.topLeft()), visual.size());
}

QAccessible::Role VHChooserRowAccessible::role() const
{
    // An invalid row is not choosable either, so it is tested first and stays a list item.
    return isValid() && !isChoosable() ? QAccessible::Separator : QAccessible::ListItem;
}

bool VHChooserRowAccessible::isChoosable() const
{
    return isValid() && m_list->model()->index(m_row, 0).flags().testFlag(Qt::ItemIsSelectable);
}

QAccessible::State VHChooserRowAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    const QModelIndex index = m_list->model()->index(m_row, 0);
    const QRect visual = m_list->visualRect(index);
    // A row scrolled out of the viewport is reported just like one in a hidden list.
    if (!m_list->isVisible() || !m_list->viewport()->rect().intersects(visual))
        state.invisible = state.offscreen = true;
    if (!isChoosable()) {
        state.disabled = true;
        return state;
    }
    state.selectable = true;
    state.focusable = true;
    // Selection and focus both need the row to be current, as that is the row Return acts on.
    const bool current = m_list->currentIndex() == index;
    state.selected = current && m_list->selectionModel() && m_list->selectionModel()->isSelected(index);
    state.focused = current && m_list->hasFocus();
    return state;
}

void *VHChooserRowAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast matters: the action interface is the second base, so its address differs from that
    // of `this`, and a void pointer cannot be adjusted later.
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

QStringList VHChooserRowAccessible::actionNames() const
{
    if (!isChoosable())
        return {};
    return {pressAction(), toggleAction(), setFocusAction()};
}

void VHChooserRowAccessible::doAction(const QString &actionName)
{
    if (!isChoosable())
        return;
    // The answer closes the window: it comes once the bus has had its reply.
    QPointer<VHChooserView> chooser = m_chooser;
    // Copied because a model change may delete this row object before the queued call runs.
    const int row = m_row;
    if (actionName == pressAction() || actionName == toggleAction()) {
        QMetaObject::invokeMethod(chooser, [chooser, row] {
            if (chooser)
                chooser->chooseRow(row);
        }, Qt::QueuedConnection);
    } else if (actionName == setFocusAction()) {
        // The list takes the keyboard first, so that it reports the new current row itself.
        m_list->setFocus(Qt::OtherFocusReason);
        m_chooser->moveToRow(row);
    }
}

QStringList VHChooserRowAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (actionName == pressAction() || actionName == toggleAction())
        return {QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText)};
    return {};
}
