#include "VHImageBrowserView.h"

#include <QAccessible>

#include <utility>

int VHImageBrowserView::accessibleChild(const QModelIndex &index) const
{
    if (!index.isValid() || !model())
        return -1;
    return index.row() * model()->columnCount(rootIndex()) + modelColumn();
}

void VHImageBrowserView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // QListView's own events count the cells by the shown column alone.
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(accessibleChild(current));
        QAccessible::updateAccessibility(&event);
    }
    QAbstractItemView::currentChanged(current, previous);
}

void VHImageBrowserView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    if (QAccessible::isActive()) {
        for (const auto &[indexes, kind] : { std::pair { selected.indexes(), QAccessible::SelectionAdd },
                 std::pair { deselected.indexes(), QAccessible::SelectionRemove } }) {
            const QModelIndex first = indexes.value(0);
            if (!first.isValid())
                continue;
            QAccessibleEvent event(this, kind);
            event.setChild(accessibleChild(model()->index(first.row(), modelColumn(), rootIndex())));
            QAccessible::updateAccessibility(&event);
        }
    }
    QAbstractItemView::selectionChanged(selected, deselected);
}
