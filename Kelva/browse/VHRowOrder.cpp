#include "VHRowOrder.h"

#include "VHTypes.h"

#include <algorithm>
#include <tuple>

namespace {

// 0 the search row, 1 the folders, 2 Trash.
int folderRank(const VHItemRow &row)
{
    switch (row.type()) {
    case VHFolderTypeSearchResults:
        return 0;
    case VHFolderTypeTrash:
        return 2;
    default:
        return 1;
    }
}

} // namespace

namespace VHRowOrder {

bool folderLess(const VHItemRow &a, const VHItemRow &b)
{
    const int rankA = folderRank(a);
    const int rankB = folderRank(b);
    // Only the middle rank is ordered by sortIndex: Trash is last whatever it holds.
    const qint64 indexA = rankA == 1 ? a.sortIndex() : 0;
    const qint64 indexB = rankB == 1 ? b.sortIndex() : 0;
    return std::tie(rankA, indexA, a.uuid()) < std::tie(rankB, indexB, b.uuid());
}

bool ItemLess::ascending(const VHItemRow &a, const VHItemRow &b) const
{
    switch (m_sorting) {
    case VHSortKey::Title:
        if (const int order = a.titleKey().compare(b.titleKey()); order != 0)
            return order < 0;
        break;
    case VHSortKey::DateCreated:
        if (a.dateCreated() != b.dateCreated())
            return a.dateCreated() < b.dateCreated();
        break;
    case VHSortKey::DateModified:
        if (a.dateModified() != b.dateModified())
            return a.dateModified() < b.dateModified();
        break;
    default:
        break;
    }
    return a.uuid() < b.uuid();
}

void sortFolders(VHItemRows &rows)
{
    std::sort(rows.begin(), rows.end(), folderLess);
}

void sortItems(VHItemRows &rows, VHSortKey sorting, bool descending)
{
    std::sort(rows.begin(), rows.end(), ItemLess(sorting, descending));
}

} // namespace VHRowOrder
