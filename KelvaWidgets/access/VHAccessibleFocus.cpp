#include "VHAccessibleFocus.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QPointer>

void VHAccessibleFocus::report(QAbstractItemView &view, const QModelIndex &index)
{
    if (!QAccessible::isActive() || !view.hasFocus() || !index.isValid())
        return;
    // The cell as the view's own interface counts it: a list over a model of
    // several columns, and a tree with its header row, count their cells
    // otherwise than by row.
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(&view);
    QAccessibleTableInterface *table = node ? node->tableInterface() : nullptr;
    QAccessibleInterface *cell = table ? table->cellAt(index.row(), index.column()) : nullptr;
    if (!cell)
        return;
    QAccessibleEvent event(cell, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

void VHAccessibleFocus::reportCurrentOnFocusIn(QAbstractItemView &view)
{
    if (!QAccessible::isActive())
        return;
    QMetaObject::invokeMethod(
        &view,
        [guarded = QPointer<QAbstractItemView>(&view)] {
            if (guarded)
                report(*guarded, guarded->currentIndex());
        },
        Qt::QueuedConnection);
}
