/*
 * Draws the folder list's drag feedback and turns drags, keys and menu requests into signals for
 * the owner. A drag's entries are decoded once on entry and kept; entry, moves and the drop each
 * ask the planner afresh with them and the row half under the pointer. Its latest answer stays in
 * `m_drop`, from which painting draws a line or a frame. Leaving the list or dropping clears both.
 */
#include "VHSidebarTableView.h"

#include "VHRowListModel.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMimeData>
#include <QPainter>

VHSidebarTableView::VHSidebarTableView(QWidget *parent)
    : VHListView(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The planner says where a drop lands; the view draws that itself.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
}

VHSidebarDropPlanner::Hit VHSidebarTableView::hitAt(const QPoint &position) const
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return {};
    const QRect rect = visualRect(index);
    // The flag means the lower half: a 20-pixel row starting at y 40 has its centre at 49, so 48
    // is upper and 49 lower.
    return {index.row(), position.y() >= rect.center().y()};
}

void VHSidebarTableView::cancelEditing()
{
    if (state() != EditingState || !itemDelegate())
        return;
    // Through the delegate's signal, so whoever follows the edits hears of it.
    if (QWidget *editor = indexWidget(currentIndex()))
        Q_EMIT itemDelegate()->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void VHSidebarTableView::startDrag(Qt::DropActions)
{
    const QModelIndex index = currentIndex();
    const VHItemRow row = index.data(VHRowListModel::RowRole).value<VHItemRow>();
    if (!index.isValid() || !VHSidebarDropPlanner::canDrag(row))
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(VHItemDragData::encode({{row.uuid(), row.type()}}));
    const QRect rect = visualRect(index);
    // Sized in device pixels: a 200x30 row at ratio 2 gets a 400x60 image that still measures
    // 200x30 when drawn.
    QPixmap image(rect.size() * devicePixelRatioF());
    image.setDevicePixelRatio(devicePixelRatioF());
    image.fill(Qt::transparent);
    viewport()->render(&image, QPoint(), QRegion(rect));
    drag->setPixmap(image);
    // Holds the image where it was grabbed: pointer (50, 72) on a row at (0, 60) gives (50, 12).
    drag->setHotSpot(viewport()->mapFromGlobal(QCursor::pos()) - rect.topLeft());
    // The result is left unread, so no row is removed here after a move, as Qt's own startDrag
    // would do; the change comes from handling `dropped`.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

bool VHSidebarTableView::takeDrag(QDropEvent *event)
{
    // Reset first, so every refusal below leaves paintEvent nothing to mark.
    m_drop = {};
    // Only drags of this program: another one could name any uuid it likes.
    if (!event->source() || !m_planner)
        return false;
    m_drop = m_planner(m_dragged, hitAt(event->position().toPoint()));
    if (m_drop.kind == VHSidebarDropPlanner::Drop::Refuse)
        return false;
    if (event->possibleActions() & Qt::MoveAction)
        event->setDropAction(Qt::MoveAction);
    else
        event->setDropAction(event->proposedAction());
    return true;
}

void VHSidebarTableView::clearDrag()
{
    m_dragged.clear();
    m_drop = {};
    viewport()->update();
}

void VHSidebarTableView::dragEnterEvent(QDragEnterEvent *event)
{
    m_dragged = event->source() ? VHItemDragData::decode(event->mimeData()) : VHItemDragData::Entries();
    if (m_dragged.isEmpty()) {
        event->ignore();
        return;
    }
    // Must precede takeDrag: the owner collects the favorites here that its planner then reads.
    Q_EMIT dragEntered(m_dragged);
    takeDrag(event);
    // Taken in any case: the next move may be over a row that accepts it.
    event->accept();
    viewport()->update();
}

void VHSidebarTableView::dragMoveEvent(QDragMoveEvent *event)
{
    if (takeDrag(event))
        event->accept();
    else
        event->ignore();
    // Repaints after a refusal too, or the previous mark would stay.
    viewport()->update();
}

void VHSidebarTableView::dragLeaveEvent(QDragLeaveEvent *event)
{
    clearDrag();
    event->accept();
}

void VHSidebarTableView::dropEvent(QDropEvent *event)
{
    if (takeDrag(event)) {
        event->accept();
        // Copied because clearDrag resets `m_drop`; handlers of the signal then find the drag
        // already over.
        const VHSidebarDropPlanner::Drop drop = m_drop;
        clearDrag();
        Q_EMIT dropped(drop);
        return;
    }
    event->ignore();
    clearDrag();
}

void VHSidebarTableView::paintEvent(QPaintEvent *event)
{
    VHListView::paintEvent(event);
    if (m_drop.kind == VHSidebarDropPlanner::Drop::Refuse || !model())
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    if (m_drop.kind == VHSidebarDropPlanner::Drop::ReorderFolder) {
        // A line in the gap the folder goes into.
        const int rows = model()->rowCount();
        // `m_drop.row` counts gaps: with 5 rows, 2 means the top edge of row 2, and 5 means just
        // below row 4.
        const QRect rect = m_drop.row < rows ? visualRect(model()->index(m_drop.row, 0))
                                             : visualRect(model()->index(rows - 1, 0)).translated(0, 1);
        const int y = m_drop.row < rows ? rect.top() : rect.bottom();
        painter.setPen(QPen(accent, 2));
        painter.drawLine(rect.left() + 4, y, rect.right() - 4, y);
        return;
    }
    // A frame around the folder the items go onto.
    const QRect rect = visualRect(model()->index(m_drop.row, 0)).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(accent, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect, 4, 4);
}

void VHSidebarTableView::contextMenuEvent(QContextMenuEvent *event)
{
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QModelIndex current = currentIndex();
        // The menu key has no pointer position to go by, so the menu opens at the current row, or
        // near the corner without one.
        const QPoint at = current.isValid() ? visualRect(current).center() : QPoint(8, 8);
        Q_EMIT contextMenuRequested(current.isValid() ? current.row() : -1, viewport()->mapToGlobal(at));
    } else {
        const QModelIndex index = indexAt(event->pos());
        Q_EMIT contextMenuRequested(index.isValid() ? index.row() : -1, event->globalPos());
    }
    event->accept();
}

void VHSidebarTableView::mousePressEvent(QMouseEvent *event)
{
    // Kept from the base class, which would select the row and so switch the folder shown.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    VHListView::mousePressEvent(event);
}

void VHSidebarTableView::keyPressEvent(QKeyEvent *event)
{
    // Arrow keys can carry the keypad modifier, which would make the exact comparison with Alt
    // fail.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::AltModifier && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
        && state() != EditingState) {
        if (const QModelIndex current = currentIndex(); current.isValid())
            Q_EMIT moveRequested(current.row(), event->key() == Qt::Key_Up);
        // Accepted even without a current row, so the base class never treats it as plain
        // navigation.
        event->accept();
        return;
    }
    VHListView::keyPressEvent(event);
}
