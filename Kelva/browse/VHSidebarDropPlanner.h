#pragma once

#include "VHItemDragData.h"
#include "VHItemRow.h"

#include <QSet>
#include <QStringList>

// Where a drag over the sidebar may land and what dropping it there does, worked
// out from the rows as shown and the drag's uuids and types alone. No store, no
// widgets: the sidebar asks it on every move of the pointer and once more at the
// drop, and carries the answer out.
//
// A drag holds folders (reordered within the sidebar) or items (moved, trashed
// or marked as favourites); one that mixes the two is refused. Items go onto a
// row; a folder goes into the gap above a row.
class VHSidebarDropPlanner final
{
public:
    VHSidebarDropPlanner() = delete;

    struct FolderPosition
    {
        QString uuid;
        qint64 sortIndex = 0;
        bool operator==(const FolderPosition &other) const = default;
    };
    using FolderPositions = QList<FolderPosition>;

    struct Drop
    {
        enum Kind { Refuse, ReorderFolder, TrashItems, FavorItems, MoveItems };
        Kind kind = Refuse;
        // The row the items go onto, or the row the folder goes above (the row
        // count for the gap after the last row); -1 when refused.
        int row = -1;
        QString targetUuid; // the folder dropped on (items)
        QStringList uuids;  // the dragged items, or the one dragged folder
        // ReorderFolder: every stored folder with its new sortIndex, 0 to n - 1 in
        // the new row order.
        FolderPositions order;
    };

    // Where the pointer is: the row under it (-1 below the last row) and whether
    // it is in that row's lower half.
    struct Hit
    {
        int row = -1;
        bool lowerHalf = false;
    };

    // `favorites`: the uuids among the dragged items known to be favourites
    // already (the drag itself does not say).
    static Drop plan(const VHItemRows &rows, const VHItemDragData::Entries &dragged, Hit hit,
                     const QSet<QString> &favorites = {});

    // Whether the folder of this row can be dragged: the search row, Favorites
    // and Trash stay where they are.
    static bool canDrag(const VHItemRow &row);

    // The stored folders of `rows`, in row order, numbered 0 to n - 1; the search
    // row is no stored folder and takes no number.
    static FolderPositions renumbered(const VHItemRows &rows);
};
