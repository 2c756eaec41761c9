#include "VHSidebarDropPlanner.h"

#include "VHTypes.h"

namespace {

using Drop = VHSidebarDropPlanner::Drop;

bool holdsOnlyFiles(qint64 folderType)
{
    return folderType == VHFolderTypePictures || folderType == VHFolderTypeDocuments;
}

bool isFileContainer(qint64 itemType)
{
    return itemType == VHItemTypeImages || itemType == VHItemTypeFolder;
}

// Albums belong in Pictures and folders of files in Documents, and nothing else
// does: Pictures and Documents hold nothing else.
bool fitsFolder(qint64 itemType, qint64 folderType)
{
    if (itemType == VHItemTypeImages)
        return folderType == VHFolderTypePictures;
    if (itemType == VHItemTypeFolder)
        return folderType == VHFolderTypeDocuments;
    return !holdsOnlyFiles(folderType);
}

Drop planFolder(const VHItemRows &rows, const VHItemDragData::Entry &folder, VHSidebarDropPlanner::Hit hit)
{
    const int n = int(rows.size());
    const int above = hit.row < 0 ? n : hit.row + (hit.lowerHalf ? 1 : 0);
    // Never after the last row (Trash), never above Favorites or the search row.
    if (above >= n)
        return {};
    const qint64 targetType = rows.at(above).type();
    if (targetType == VHFolderTypeFavorites || targetType == VHFolderTypeSearchResults)
        return {};
    int from = -1;
    for (int i = 0; i < n; ++i) {
        if (rows.at(i).uuid() == folder.uuid) {
            from = i;
            break;
        }
    }
    if (from < 0 || !VHSidebarDropPlanner::canDrag(rows.at(from)))
        return {};
    // The gaps just above and just below the folder leave it where it is.
    if (above == from || above == from + 1)
        return {};
    // Move the row, then number the rows as they now stand: the arithmetic never
    // mixes row numbers with sortIndex values, so a search row shown above the
    // folders or gaps in the stored numbers cannot misplace the folder.
    VHItemRows moved = rows;
    moved.move(from, above > from ? above - 1 : above);
    Drop drop;
    drop.kind = Drop::ReorderFolder;
    drop.row = above;
    drop.uuids = {folder.uuid};
    drop.order = VHSidebarDropPlanner::renumbered(moved);
    return drop;
}

Drop planItems(const VHItemRows &rows, const VHItemDragData::Entries &dragged, VHSidebarDropPlanner::Hit hit,
               const QSet<QString> &favorites)
{
    if (hit.row < 0 || hit.row >= rows.size())
        return {};
    const VHItemRow &target = rows.at(hit.row);
    Drop drop;
    drop.row = hit.row;
    drop.targetUuid = target.uuid();
    for (const VHItemDragData::Entry &entry : dragged)
        drop.uuids.append(entry.uuid);

    switch (target.type()) {
    case VHFolderTypeSearchResults:
        // The search row is no folder: nothing can be put into it.
        return {};
    case VHFolderTypeTrash:
        drop.kind = Drop::TrashItems;
        return drop;
    case VHFolderTypeFavorites: {
        // Albums and folders of files are never favourites; a drag holding one is
        // refused whole rather than taken and partly ignored.
        bool anyNew = false;
        for (const VHItemDragData::Entry &entry : dragged) {
            if (isFileContainer(entry.type))
                return {};
            anyNew = anyNew || !favorites.contains(entry.uuid);
        }
        if (!anyNew)
            return {};
        drop.kind = Drop::FavorItems;
        return drop;
    }
    default:
        for (const VHItemDragData::Entry &entry : dragged) {
            if (!fitsFolder(entry.type, target.type()))
                return {};
        }
        drop.kind = Drop::MoveItems;
        return drop;
    }
}

} // namespace

bool VHSidebarDropPlanner::canDrag(const VHItemRow &row)
{
    return vhIsItemFolderType(row.type());
}

VHSidebarDropPlanner::Drop VHSidebarDropPlanner::plan(const VHItemRows &rows, const VHItemDragData::Entries &dragged,
                                                      Hit hit, const QSet<QString> &favorites)
{
    if (dragged.isEmpty())
        return {};
    qsizetype folders = 0;
    for (const VHItemDragData::Entry &entry : dragged) {
        if (vhIsFolderType(entry.type))
            ++folders;
        else if (entry.type < 1000)
            return {}; // attachments and unknown codes are not dragged from here
    }
    if (folders == 0)
        return planItems(rows, dragged, hit, favorites);
    // The sidebar drags one folder at a time; anything else is no drag of ours.
    if (folders == 1 && dragged.size() == 1)
        return planFolder(rows, dragged.first(), hit);
    return {};
}

VHSidebarDropPlanner::FolderPositions VHSidebarDropPlanner::renumbered(const VHItemRows &rows)
{
    FolderPositions order;
    order.reserve(rows.size());
    for (const VHItemRow &row : rows) {
        if (row.type() == VHFolderTypeSearchResults)
            continue;
        order.append({row.uuid(), qint64(order.size())});
    }
    return order;
}
