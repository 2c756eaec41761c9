#include "VHRowOrder.h"

#include "VHTypes.h"

#include <algorithm>
#include <numeric>
#include <tuple>
#include <vector>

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
    // A row is a large value: the sort moves positions about, and each row is
    // then moved once to its place, instead of some twenty times in the sort.
    const ItemLess less(sorting, descending);
    VHItemRow *data = rows.data();
    std::vector<qsizetype> order(size_t(rows.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return less(data[a], data[b]); });
    // Position i takes the row at order[i]; each cycle of that permutation is
    // followed once, and a placed position is marked by order[i] == i.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (order[size_t(i)] == i)
            continue;
        VHItemRow first = std::move(data[i]);
        qsizetype to = i;
        for (;;) {
            const qsizetype from = order[size_t(to)];
            order[size_t(to)] = to;
            if (from == i) {
                data[to] = std::move(first);
                break;
            }
            data[to] = std::move(data[from]);
            to = from;
        }
    }
}

VHItemRows firstItems(const VHItemRows &rows, qsizetype count, VHSortKey sorting, bool descending)
{
    const ItemLess less(sorting, descending);
    const VHItemRow *data = rows.constData();
    std::vector<qsizetype> order(size_t(rows.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    const auto top = order.begin() + std::clamp(count, qsizetype(0), rows.size());
    std::partial_sort(order.begin(), top, order.end(), [&](qsizetype a, qsizetype b) { return less(data[a], data[b]); });
    VHItemRows first;
    first.reserve(top - order.begin());
    for (auto it = order.begin(); it != top; ++it)
        first.append(data[*it]);
    return first;
}

} // namespace VHRowOrder
