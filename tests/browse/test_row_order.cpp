// The orders of the sidebar and the item list.
#include "RowFixtures.h"
#include "VHRowOrder.h"
#include "VHTypes.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using Less = std::function<bool(const VHItemRow &, const VHItemRow &)>;

// Irreflexive, asymmetric, transitive, and equivalence (neither less) transitive:
// what std::sort needs. Checked on every pair and triple.
void expectStrictWeakOrder(const VHItemRows &rows, const Less &less)
{
    const auto equivalent = [&](const VHItemRow &a, const VHItemRow &b) { return !less(a, b) && !less(b, a); };
    for (const VHItemRow &a : rows) {
        EXPECT_FALSE(less(a, a)) << a.uuid().toStdString();
        for (const VHItemRow &b : rows) {
            if (less(a, b)) {
                EXPECT_FALSE(less(b, a)) << a.uuid().toStdString() << " " << b.uuid().toStdString();
            }
            for (const VHItemRow &c : rows) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c));
                }
                if (equivalent(a, b) && equivalent(b, c)) {
                    EXPECT_TRUE(equivalent(a, c));
                }
            }
        }
    }
}

// Sorting must not depend on the order the store handed the rows over in.
QString sortedFromShuffles(VHItemRows rows, const std::function<void(VHItemRows &)> &sort)
{
    sort(rows);
    const QString first = uuidsOf(rows);
    QRandomGenerator random(7);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(rows.begin(), rows.end(), random);
        sort(rows);
        EXPECT_EQ(uuidsOf(rows), first);
    }
    return first;
}

} // namespace

TEST(RowOrder, FoldersRankSearchFirstTrashLastThenSortIndexThenUuid)
{
    struct Case
    {
        const char *name;
        VHItemRows rows;
        const char *expected;
    };
    const Case cases[] = {
        {"the default folders",
         makeRows({{"T", "Trash", VHFolderTypeTrash, 8}, {"W", "Web Logins", 1, 1}, {"F", "Favorites", 502, 0},
                   {"D", "Documents", 8, 7}, {"A", "Accounts", 2, 3}}),
         "F W A D T"},
        {"Trash is last whatever its sortIndex",
         makeRows({{"T", "Trash", VHFolderTypeTrash, -100}, {"W", "Web Logins", 1, 5}, {"N", "Notes", 4, 1000}}),
         "W N T"},
        {"Favorites is first only through its sortIndex",
         makeRows({{"F", "Favorites", 502, 9}, {"W", "Web Logins", 1, 1}, {"T", "Trash", 501, 2}}), "W F T"},
        {"the search row is first, even before a negative sortIndex",
         makeRows({{"W", "Web Logins", 1, -5}, {"S", "Search", VHFolderTypeSearchResults, 50}, {"T", "Trash", 501, 0}}),
         "S W T"},
        {"equal sortIndex values fall back to the uuid",
         makeRows({{"C", "x", 1, 2}, {"A", "y", 9, 2}, {"B", "z", 4, 2}, {"0", "first", 3, 1}}), "0 A B C"},
        {"two Trash folders order by uuid",
         makeRows({{"T2", "Trash", 501, 0}, {"T1", "Trash", 501, 9}, {"W", "Web", 1, 0}}), "W T1 T2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectStrictWeakOrder(c.rows, VHRowOrder::folderLess);
        EXPECT_EQ(sortedFromShuffles(c.rows, VHRowOrder::sortFolders), QString::fromUtf8(c.expected));
    }
}

TEST(RowOrder, ItemsBySortCodeAndDirectionWithUuidTieBreak)
{
    const VHItemRows rows = makeRows({
        {"1", "beta", 1001, 0, 30, 10},
        {"2", "Alpha", 1001, 0, 10, 30},
        {"3", "alpha", 1001, 0, 20, 20},
        {"4", "Gamma", 1001, 0, 20, 10},
        {"5", "", 1001, 0, 0, 0},
        {"6", "ÄRGER", 1001, 0, 40, 40},
        {"7", "ärger", 1001, 0, 40, 40},
    });
    struct Case
    {
        VHSortKey sorting;
        bool descending;
        const char *expected;
    };
    const Case cases[] = {
        // An empty title first; "Alpha" and "alpha" are equal but for their uuids;
        // lower and upper case order by their letters alone.
        {VHSortKey::Title, false, "5 2 3 1 4 6 7"},
        {VHSortKey::Title, true, "7 6 4 1 3 2 5"},
        {VHSortKey::DateCreated, false, "5 2 3 4 1 6 7"},
        {VHSortKey::DateCreated, true, "7 6 1 4 3 2 5"},
        {VHSortKey::DateModified, false, "5 1 4 3 2 6 7"},
        {VHSortKey::DateModified, true, "7 6 2 3 4 1 5"},
        // A key the list has no value for: the uuid alone, never the store's order.
        {VHSortKey::None, false, "1 2 3 4 5 6 7"},
        {VHSortKey::Size, true, "7 6 5 4 3 2 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "sorting " << qint64(c.sorting) << (c.descending ? " descending" : ""));
        const VHRowOrder::ItemLess less(c.sorting, c.descending);
        expectStrictWeakOrder(rows, less);
        EXPECT_EQ(sortedFromShuffles(rows, [&](VHItemRows &r) { VHRowOrder::sortItems(r, c.sorting, c.descending); }),
                  QString::fromUtf8(c.expected));
        // The rows that sort first, found alone, are the top of that order
        // whatever order they come in; a count past the end finds every row.
        const QStringList expected = QString::fromUtf8(c.expected).split(QLatin1Char(' '));
        VHItemRows shuffled = rows;
        QRandomGenerator random(11);
        for (const qsizetype count : {0, 1, 3, 6, 7, 20}) {
            std::shuffle(shuffled.begin(), shuffled.end(), random);
            EXPECT_EQ(uuidsOf(VHRowOrder::firstItems(shuffled, count, c.sorting, c.descending)),
                      expected.mid(0, count).join(QLatin1Char(' ')))
                << "count " << count;
        }
    }
}
