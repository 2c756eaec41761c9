#pragma once

#include "VHItemRow.h"
#include "VHSortKey.h"

// The orders of the lists. Each is a strict weak order, in fact a total one: a
// rank key first, then the uuid as tie-break, so equal keys never leave the order
// to the sort algorithm or to the store's order of loading, and a refill puts
// unchanged rows where they were. Rows with equal uuids (a record without one)
// compare equal, which a strict weak order allows.
namespace VHRowOrder {

// The sidebar: the search row first, Trash last, every other folder by its
// sortIndex (Favorites holds the smallest in a new database).
bool folderLess(const VHItemRow &a, const VHItemRow &b);

// The item list, by the title (case-insensitive), the date created or the date
// modified; any other key (None, Size) orders by uuid alone. Descending
// reverses the whole order.
class ItemLess final
{
public:
    ItemLess(VHSortKey sorting, bool descending)
        : m_sorting(sorting)
        , m_descending(descending)
    {
    }
    bool operator()(const VHItemRow &a, const VHItemRow &b) const
    {
        return m_descending ? ascending(b, a) : ascending(a, b);
    }

private:
    bool ascending(const VHItemRow &a, const VHItemRow &b) const;

    VHSortKey m_sorting;
    bool m_descending;
};

void sortFolders(VHItemRows &rows);
void sortItems(VHItemRows &rows, VHSortKey sorting, bool descending);
// The first `count` rows that sortItems() would put at the top, in its order,
// found without sorting the rest: the order is total, so they are exactly the
// rows a full sort shows there.
VHItemRows firstItems(const VHItemRows &rows, qsizetype count, VHSortKey sorting, bool descending);

} // namespace VHRowOrder
