// Where a drag over the sidebar may land and what the drop does.
#include "RowFixtures.h"
#include "VHSidebarDropPlanner.h"
#include "VHTypes.h"

#include <gtest/gtest.h>

namespace {

using Drop = VHSidebarDropPlanner::Drop;
using Hit = VHSidebarDropPlanner::Hit;
using Entries = VHItemDragData::Entries;

// The nine folders of a new database, in row order, numbered as stored; with
// `searching`, the search row above them.
VHItemRows sidebar(bool searching = false)
{
    // Row index and stored number agree here: Notes is row 5 and has number 5. Without the search
    // row, the cases below can therefore use one number for both.
    VHItemRows rows = makeRows({
        {"fav", "Favorites", VHFolderTypeFavorites, 0},
        {"web", "Web Logins", VHFolderTypeWebLogins, 1},
        {"wal", "Wallet", VHFolderTypeWallet, 2},
        {"acc", "Accounts", VHFolderTypeAccounts, 3},
        {"oth", "Other", VHFolderTypeOther, 4},
        {"not", "Notes", VHFolderTypeNotes, 5},
        {"pic", "Pictures", VHFolderTypePictures, 6},
        {"doc", "Documents", VHFolderTypeDocuments, 7},
        {"tra", "Trash", VHFolderTypeTrash, 8},
    });
    // The search row takes row 0 and pushes each folder down one, while the stored numbers stay as
    // they are: Notes is then row 6 with number 5. A planner that mixed up rows and numbers would
    // pass without this row and fail with it.
    if (searching)
        rows.prepend(makeRow({"sea", "Search results", VHFolderTypeSearchResults, 0}));
    return rows;
}

// Gives the row as shown, counting the search row if there is one, or -1 when no row has the uuid.
int rowOf(const VHItemRows &rows, const char *uuid)
{
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).uuid() == QLatin1String(uuid))
            return i;
    }
    return -1;
}

// A dragged entry is just a uuid and a type. The type decides which folders take it, and the uuid
// is what gets looked up among the favourites.
const VHItemDragData::Entry login{QStringLiteral("i-login"), VHItemTypeWebLogin};
const VHItemDragData::Entry note{QStringLiteral("i-note"), VHItemTypeNote};
const VHItemDragData::Entry album{QStringLiteral("i-album"), VHItemTypeImages};
const VHItemDragData::Entry files{QStringLiteral("i-files"), VHItemTypeFolder};

// A dragged folder has the same form as a dragged item, so one drag can mix the two.
VHItemDragData::Entry folder(const char *uuid, qint64 type)
{
    return {QString::fromUtf8(uuid), type};
}

// Writes the positions in the order the planner lists them, as in "fav=0 web=1", so one string
// comparison checks the numbers, the sequence and that no folder is left out or extra.
QString orderText(const VHSidebarDropPlanner::FolderPositions &order)
{
    QStringList parts;
    for (const VHSidebarDropPlanner::FolderPosition &position : order)
        parts.append(QStringLiteral("%1=%2").arg(position.uuid).arg(position.sortIndex));
    return parts.join(QLatin1Char(' '));
}

} // namespace

TEST(SidebarDropPlanner, ItemsGoWhereTheirTypeBelongs)
{
    // The note is the only favourite. Dragged alone onto Favorites it leaves nothing to do and is
    // refused; together with the login the drop goes ahead.
    const QSet<QString> favorites{note.uuid};
    struct Case
    {
        const char *what;
        Entries dragged;
        const char *onto; // uuid of the row under the pointer; null = below the last row
        Drop::Kind kind;
        bool searching = false;
    };
    // Mixed drags come in both orders, so that a planner judging by the first or the last entry
    // alone fails one of the pair.
    const Case cases[] = {
        {"a login onto another folder", {login}, "oth", Drop::MoveItems},
        {"a login onto Pictures", {login}, "pic", Drop::Refuse},
        {"a login onto Documents", {login}, "doc", Drop::Refuse},
        {"an album onto Pictures", {album}, "pic", Drop::MoveItems},
        {"a file folder onto Documents", {files}, "doc", Drop::MoveItems},
        {"an album onto Notes", {album}, "not", Drop::Refuse},
        {"an album onto Documents", {album}, "doc", Drop::Refuse},
        {"an album and a login onto Pictures", {album, login}, "pic", Drop::Refuse},
        {"a login and an album onto Pictures", {login, album}, "pic", Drop::Refuse},
        {"an album and a login onto Other", {album, login}, "oth", Drop::Refuse},
        {"a login and an album onto Other", {login, album}, "oth", Drop::Refuse},
        {"anything onto Trash", {album, login, files}, "tra", Drop::TrashItems},
        {"a login onto Favorites", {login}, "fav", Drop::FavorItems},
        {"only favourites onto Favorites", {note}, "fav", Drop::Refuse},
        {"a favourite and a new one onto Favorites", {note, login}, "fav", Drop::FavorItems},
        {"an album onto Favorites", {album}, "fav", Drop::Refuse},
        {"a login and an album onto Favorites", {login, album}, "fav", Drop::Refuse},
        {"an album and a login onto Favorites", {album, login}, "fav", Drop::Refuse},
        {"a login onto the search row", {login}, "sea", Drop::Refuse, true},
        {"a login onto a folder while searching", {login}, "web", Drop::MoveItems, true},
        {"a login below the last row", {login}, nullptr, Drop::Refuse},
        {"a folder and an item", {folder("oth", VHFolderTypeOther), login}, "web", Drop::Refuse},
        {"an item and a folder", {login, folder("oth", VHFolderTypeOther)}, "web", Drop::Refuse},
        {"an attachment", {{QStringLiteral("att"), 0}}, "web", Drop::Refuse},
        {"nothing", {}, "web", Drop::Refuse},
    };
    for (const Case &c : cases) {
        const VHItemRows rows = sidebar(c.searching);
        // For a null uuid the row is -1, which is how a Hit says that the pointer is below the
        // last row.
        const int row = c.onto ? rowOf(rows, c.onto) : -1;
        // Items go onto the row, whichever half of it the pointer is in.
        for (const bool lowerHalf : {false, true}) {
            const Drop drop = VHSidebarDropPlanner::plan(rows, c.dragged, Hit{row, lowerHalf}, favorites);
            EXPECT_EQ(drop.kind, c.kind) << c.what;
            // The expected kind decides this, not the planned one, so a drop refused by mistake
            // still has its other fields compared. For an expected refusal only the kind matters.
            if (c.kind == Drop::Refuse)
                continue;
            // The row counts the search row: Web Logins while searching is row 2, though its
            // number is 1.
            EXPECT_EQ(drop.row, row) << c.what;
            EXPECT_EQ(drop.targetUuid, QString::fromUtf8(c.onto)) << c.what;
            // The whole drag is handed on, including what is a favourite already: the note with
            // the login gives 2 uuids.
            EXPECT_EQ(drop.uuids.size(), c.dragged.size()) << c.what;
        }
    }
}

// A hit names a gap: the upper half of a row means the gap above it, the lower half the gap below,
// so {1, true} and {2, false} are the same place. A folder moving down leaves its old row first
// and so ends one below the gap's number: Web Logins dropped at gap 8, above Trash, gets 7. A gap
// on either side of the folder itself changes nothing and is refused.
TEST(SidebarDropPlanner, AFolderMovesAndEveryStoredFolderIsNumberedAfresh)
{
    struct Case
    {
        const char *what;
        const char *dragged;
        Hit hit;
        bool searching;
        const char *order; // empty: refused
    };
    const Case cases[] = {
        // The row at 5 (Notes) above the row at 2 (Wallet): it takes 2, and the
        // folders at 2, 3 and 4 move down by one.
        {"up", "not", {2, false}, false, "fav=0 web=1 not=2 wal=3 acc=4 oth=5 pic=6 doc=7 tra=8"},
        // The row at 2 above the row at 6: it takes 5, and 3, 4 and 5 move up.
        {"down", "wal", {6, false}, false, "fav=0 web=1 acc=2 oth=3 not=4 wal=5 pic=6 doc=7 tra=8"},
        {"the lower half means the gap below", "not", {1, true}, false,
         "fav=0 web=1 not=2 wal=3 acc=4 oth=5 pic=6 doc=7 tra=8"},
        {"above Trash", "web", {8, false}, false, "fav=0 wal=1 acc=2 oth=3 not=4 pic=5 doc=6 web=7 tra=8"},
        // With the search row shown the rows run one higher than the numbers; the
        // folder still lands where it was dropped and no two share a number.
        {"up while searching", "not", {3, false}, true, "fav=0 web=1 not=2 wal=3 acc=4 oth=5 pic=6 doc=7 tra=8"},
        {"down while searching", "wal", {7, false}, true, "fav=0 web=1 acc=2 oth=3 not=4 wal=5 pic=6 doc=7 tra=8"},
        {"above Favorites", "web", {0, false}, false, ""},
        {"above the search row", "web", {0, false}, true, ""},
        {"above Favorites below the search row", "web", {1, false}, true, ""},
        {"after Trash", "web", {8, true}, false, ""},
        {"below the last row", "web", {-1, false}, false, ""},
        {"just above itself", "acc", {3, false}, false, ""},
        {"just below itself", "acc", {3, true}, false, ""},
        {"Trash", "tra", {2, false}, false, ""},
        {"Favorites", "fav", {2, false}, false, ""},
        {"the search row", "sea", {2, false}, true, ""},
        {"a folder the sidebar does not show", "gone", {2, false}, false, ""},
    };
    for (const Case &c : cases) {
        const VHItemRows rows = sidebar(c.searching);
        const int draggedRow = rowOf(rows, c.dragged);
        // A folder without a row has no type to read, and row -1 must not be asked for. It gets
        // the type of a folder that can move, so its type is no reason for the refusal.
        const qint64 type = draggedRow >= 0 ? rows.at(draggedRow).type() : VHFolderTypeOther;
        const Drop drop = VHSidebarDropPlanner::plan(rows, {folder(c.dragged, type)}, c.hit);
        if (!*c.order) {
            EXPECT_EQ(drop.kind, Drop::Refuse) << c.what;
            continue;
        }
        // Stops the whole test at the first wrong kind, since the order compared next belongs to a
        // reorder.
        ASSERT_EQ(drop.kind, Drop::ReorderFolder) << c.what;
        EXPECT_EQ(orderText(drop.order), QString::fromUtf8(c.order)) << c.what;
        // Only the dragged folder is named here, although the order covers all nine.
        EXPECT_EQ(drop.uuids, QStringList{QString::fromUtf8(c.dragged)}) << c.what;
    }
}

TEST(SidebarDropPlanner, NumbersCloseUpGapsAndSkipTheSearchRow)
{
    // Stored numbers with gaps and a duplicate (older data, another program):
    // numbering follows the rows as shown.
    const VHItemRows rows = makeRows({
        {"sea", "Search results", VHFolderTypeSearchResults, 0},
        {"fav", "Favorites", VHFolderTypeFavorites, 0},
        {"web", "Web Logins", VHFolderTypeWebLogins, 4},
        {"wal", "Wallet", VHFolderTypeWallet, 4},
        {"tra", "Trash", VHFolderTypeTrash, 3},
    });
    // Web Logins and Wallet share the stored number 4 and become 1 and 2 by row. Trash, stored as
    // 3, still comes last; sorting by stored number would put it before them. The search row gets
    // no number, so Favorites starts at 0.
    EXPECT_EQ(orderText(VHSidebarDropPlanner::renumbered(rows)), QStringLiteral("fav=0 web=1 wal=2 tra=3"));

    // Of these five rows just the two ordinary folders can be dragged, which matches the drags of
    // Trash, Favorites and the search row refused above.
    for (const VHItemRow &row : rows)
        EXPECT_EQ(VHSidebarDropPlanner::canDrag(row), row.type() == VHFolderTypeWebLogins || row.type() == VHFolderTypeWallet)
            << row.title().toStdString();
}
