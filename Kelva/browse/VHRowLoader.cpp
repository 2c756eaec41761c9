/*
 * Loads the rows of the lists from the store by two routes. Folders are captured as sources under
 * the store's lock, then built into rows and sorted; items and searches go through a VHRowIndex
 * that lives for one call.
 */
#include "VHRowLoader.h"

#include "VHDatabase.h"
#include "VHRowIndex.h"
#include "VHRowOrder.h"
#include "VHSearchText.h"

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
        // The folder pointers are read only inside this block; build() and the sort need just the
        // captured sources, so they run unlocked.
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

VHItemRows loadItems(VHDatabase &store, const QString &folderUuid, qint64 folderType, VHSortKey sorting,
                     bool descending)
{
    VHRowIndex index(store);
    return index.sortedFolderItems(index.contents(), folderUuid, folderType, sorting, descending);
}

bool matches(const VHItemRow::Source &source, const QString &upperNeedle)
{
    return VHSearchText(source).contains(upperNeedle);
}

VHItemRows searchItems(VHDatabase &store, const QString &searchString, VHSortKey sorting, bool descending)
{
    VHRowIndex index(store);
    // A search without a result becomes an empty list, which the sort below leaves empty.
    VHItemRows rows = VHRowIndex::search(*index.contents(), searchString).value_or(VHItemRows());
    VHRowOrder::sortItems(rows, sorting, descending);
    return rows;
}

} // namespace VHRowLoader
