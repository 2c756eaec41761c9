#include "VHRowLoader.h"

#include "VHDatabase.h"
#include "VHRowOrder.h"
#include "VHTypes.h"

#include <mutex>
#include <vector>

namespace {

VHItemRows build(const std::vector<VHItemRow::Source> &sources)
{
    VHItemRows rows;
    rows.reserve(qsizetype(sources.size()));
    for (const VHItemRow::Source &source : sources)
        rows.append(VHItemRow(source));
    return rows;
}

} // namespace

namespace VHRowLoader {

VHItemRows loadFolders(VHDatabase &store)
{
    std::vector<VHItemRow::Source> sources;
    {
        std::lock_guard locked(store);
        const VHItemList folders = store.folderItems();
        sources.reserve(folders.size());
        for (const VHItemPtr &folder : folders)
            sources.push_back(VHItemRow::capture(*folder));
    }
    VHItemRows rows = build(sources);
    VHRowOrder::sortFolders(rows);
    return rows;
}

VHItemRows loadItems(VHDatabase &store, const QString &folderUuid, qint64 folderType, qint64 sorting,
                     bool descending)
{
    std::vector<VHItemRow::Source> sources;
    if (!folderUuid.isEmpty()) {
        std::lock_guard locked(store);
        VHItemList items;
        if (folderType == VHFolderTypeFavorites)
            items = store.favoritedItems();
        else if (folderType == VHFolderTypeTrash)
            items = store.trashedItems();
        else if (const VHItemPtr folder = store.itemWithUID(folderUuid); folder && vhIsFolderType(folder->type()))
            items = folder->childItems();
        const bool trash = folderType == VHFolderTypeTrash;
        sources.reserve(items.size());
        for (const VHItemPtr &item : std::as_const(items)) {
            if ((item->dateTrashed() != 0) == trash)
                sources.push_back(VHItemRow::capture(*item));
        }
    }
    VHItemRows rows = build(sources);
    VHRowOrder::sortItems(rows, sorting, descending);
    return rows;
}

} // namespace VHRowLoader
