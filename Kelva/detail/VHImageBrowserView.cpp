/*
 * Tells assistive technology which pictures joined or left the selection, then lets the base class
 * do its own work.
 */
#include "VHImageBrowserView.h"

#include <QAccessible>

#include <utility>

int VHImageBrowserView::accessibleChild(const QModelIndex &index) const
{
    if (!index.isValid() || !model())
        return -1;
    // With 4 columns of which column 1 is shown, row 2 gives 2 * 4 + 1 = 9.
    return index.row() * model()->columnCount(rootIndex()) + modelColumn();
}

void VHImageBrowserView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    if (QAccessible::isActive()) {
        for (const auto &[indexes, kind] : { std::pair { selected.indexes(), QAccessible::SelectionAdd },
                 std::pair { deselected.indexes(), QAccessible::SelectionRemove } }) {
            // One event for each direction, about the first index only, however many pictures
            // changed.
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
