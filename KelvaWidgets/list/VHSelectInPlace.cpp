/*
 * Compares the view before and after it handles a key: the constructor remembers the current row
 * only if the key could move it and it is unselected, and finish() selects and announces that row
 * if neither fact has changed. An index left invalid turns finish() into a no-op.
 */
#include "VHSelectInPlace.h"

#include "VHAnnouncer.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>

namespace {

bool movesTheRow(const QKeyEvent &event)
{
    // Arrows on the numeric pad carry KeypadModifier and still count; Ctrl+Home and Shift+Down do
    // not.
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

} // namespace

VHSelectInPlace::VHSelectInPlace(QAbstractItemView &view, const QKeyEvent &event)
    : m_view(view)
{
    const QModelIndex current = view.currentIndex();
    if (movesTheRow(event) && current.isValid() && view.selectionMode() != QAbstractItemView::NoSelection
        && view.selectionModel() && !view.selectionModel()->isSelected(current))
        m_row = current;
}

void VHSelectInPlace::finish()
{
    // The persistent index also turns invalid if handling the key removed the row.
    if (!m_row.isValid() || m_view.currentIndex() != m_row || m_view.selectionModel()->isSelected(m_row))
        return;
    QItemSelectionModel::SelectionFlags select = QItemSelectionModel::ClearAndSelect;
    if (m_view.selectionBehavior() == QAbstractItemView::SelectRows)
        select |= QItemSelectionModel::Rows;
    m_view.selectionModel()->setCurrentIndex(m_row, select);
    QString name = m_row.data(Qt::AccessibleTextRole).toString();
    if (name.isEmpty())
        name = m_row.data(Qt::DisplayRole).toString();
    VHAnnouncer::announce(&m_view, QCoreApplication::translate("VHSelectInPlace", "%1 selected").arg(name));
}
