// The sidebar's folder edits and drops against a real store in a temporary
// folder, each read back through a second store opened on the same folder.
#include "FolderOfType.h"
#include "StoreTestSupport.h"
#include "VHClock.h"
#include "VHDatabase.h"
#include "VHSidebarPresenter.h"
#include "VHTypes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace {

const QString password = QStringLiteral("folders");
using Result = VHFolderCommands::Result;

// Fixture holding a store on disk, the sidebar under test and a record of its finished writes.
// Tests act through sidebar, wait until it is idle, then compare with reread(), so an edit that
// only changed memory fails.
struct SidebarStore
{
    // Leaves the database loaded and the sidebar filled, so a test can look up rows at once. The
    // checks are EXPECT because gtest's ASSERT macros return from the function, which a
    // constructor does not allow; a failed setup is reported and the test still runs on.
    SidebarStore()
        : folder(freshFolder(QStringLiteral("folders")))
        , store(folder)
        , sidebar(*store.database)
        , results(&sidebar, &VHSidebarPresenter::writeFinished)
    {
        VHError error;
        EXPECT_TRUE(store.database->setupDefaultDatabaseWithPassword(password, &error))
            << error.toString().toStdString();
        store.database->setPassword(password);
        EXPECT_TRUE(store.waitForState(VHDatabaseStateLoaded));
        refresh();
    }

    // Rebuilds the rows from the store and blocks until that is done. Needed after a test has
    // written to the database directly, as nothing else here tells the sidebar.
    void refresh()
    {
        sidebar.update();
        EXPECT_TRUE(sidebar.waitIdle());
    }

    // The leading :: is required: without it the name finds this one-argument member and the call
    // does not compile.
    VHItemPtr folderOfType(qint64 type) { return ::folderOfType(*store.database, type); }

    // Saves an item straight into the store, past the sidebar. The parent is set before the save,
    // so the item is written as a child of that folder.
    VHItemPtr add(const QString &title, qint64 folderType, qint64 type = VHItemTypeWebLogin)
    {
        VHItemPtr item = VHItem::itemWithTitle(title, type);
        item->setParentItem(folderOfType(folderType));
        EXPECT_TRUE(store.database->saveItem(item));
        return item;
    }

    // What a second store reads from the files: copies of every folder, and of
    // every item by uuid.
    struct Reread
    {
        VHItemList folders; // by sortIndex, Trash last
        QHash<QString, VHItemPtr> items;
        QHash<QString, QString> parents; // item uuid -> folder uuid
    };
    // Opens a second store on the same files, so the result holds what was really written and
    // nothing the first store merely remembers. Items and folders are copied under the lock
    // because the second store is gone when this returns. The lock is declared after the store and
    // is therefore released before it is destroyed.
    Reread reread()
    {
        TestStore second(folder);
        second.database->setPassword(password);
        EXPECT_TRUE(second.waitForState(VHDatabaseStateLoaded));
        Reread read;
        std::lock_guard locked(*second.database);
        for (const VHItemPtr &stored : second.database->folderItems()) {
            read.folders.append(stored->copy());
            for (const VHItemPtr &child : stored->childItems()) {
                read.items.insert(child->uuid(), child->copy());
                read.parents.insert(child->uuid(), stored->uuid());
            }
        }
        // Puts the list in sortIndex order whatever order folderItems() gave, so that at(8) in a
        // test means the ninth place.
        std::sort(read.folders.begin(), read.folders.end(), [](const VHItemPtr &a, const VHItemPtr &b) {
            return a->sortIndex() < b->sortIndex();
        });
        return read;
    }

    // Gives for example "Favorites=0 Notes=1". One string compare then covers titles, numbers,
    // order and count together, and a failure prints the whole list.
    static QString titlesAndIndexes(const VHItemList &folders)
    {
        QStringList parts;
        for (const VHItemPtr &f : folders)
            parts.append(QStringLiteral("%1=%2").arg(f->title()).arg(f->sortIndex()));
        return parts.join(QLatin1Char(' '));
    }

    // Needs at least one recorded writeFinished, since last() on an empty spy is invalid. Call it
    // after a write has been waited for.
    Result lastResult() const { return results.last().at(0).value<Result>(); }

    // The order of these members matters: store opens folder, sidebar takes the store's database
    // by reference, and results connects to sidebar. Destruction runs the other way, so the
    // sidebar is gone before its database.
    QString folder;
    TestStore store;
    VHSidebarPresenter sidebar;
    QSignalSpy results;
};

} // namespace

// Lets a Result be held in a QVariant, the form in which QSignalSpy keeps signal arguments. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(VHFolderCommands::Result)

TEST(FolderEditing, ARenameDuringASearchNumbersTheStoredFoldersInRowOrder)
{
    SidebarStore s;
    // Older data, or another program's: numbers with gaps.
    {
        // Held over both the walk and the save, and released at the end of the block, before
        // refresh() waits for the sidebar.
        std::lock_guard locked(*s.store.database);
        VHItemList writes;
        for (const VHItemPtr &f : s.store.database->folderItems()) {
            // The numbers are changed on copies and handed over in one saveItems call, so the
            // objects being walked are not edited in place.
            VHItemPtr copy = f->copy();
            // Wallet and Accounts normally follow Web Logins as 2 and 3. With 20 and 21 they move
            // behind Documents, yet still before Trash; the rename below closes the gap and they
            // end as 6 and 7.
            if (f->type() == VHFolderTypeWallet)
                copy->setSortIndex(20);
            if (f->type() == VHFolderTypeAccounts)
                copy->setSortIndex(21);
            writes.append(copy);
        }
        ASSERT_TRUE(s.store.database->saveItems(writes));
    }
    s.refresh();
    // A running search puts an extra row on top, so every folder's row is one more than its place
    // among the stored folders.
    s.sidebar.followSearchText(QStringLiteral("x"));
    ASSERT_TRUE(s.sidebar.waitIdle());
    ASSERT_EQ(s.sidebar.model().rowAt(0).type(), VHFolderTypeSearchResults);

    const QString notes = s.folderOfType(VHFolderTypeNotes)->uuid();
    s.sidebar.commitTitle(notes, QStringLiteral("Secrets"));
    // Shown at once, before the write reported.
    EXPECT_EQ(s.sidebar.model().rowAt(s.sidebar.model().rowOfUuid(notes)).title(), QStringLiteral("Secrets"));
    ASSERT_TRUE(s.sidebar.waitIdle());
    // The new title and the new numbers are reported as a single finished write.
    ASSERT_EQ(s.results.size(), 1);
    EXPECT_TRUE(s.lastResult().ok);

    const SidebarStore::Reread read = s.reread();
    // Notes is the fourth stored folder and gets 3, though the search row pushes it to row 4.
    // Numbers taken straight from the rows would all be one too high.
    EXPECT_EQ(SidebarStore::titlesAndIndexes(read.folders),
              QStringLiteral("Favorites=0 Web Logins=1 Other=2 Secrets=3 Pictures=4 Documents=5 Wallet=6 "
                             "Accounts=7 Trash=8"));
    // The search row is no folder and never reaches the store.
    for (const VHItemPtr &f : read.folders)
        EXPECT_NE(f->type(), VHFolderTypeSearchResults);
    EXPECT_EQ(s.sidebar.model().rowAt(0).type(), VHFolderTypeSearchResults);

    // The same title again writes nothing.
    s.sidebar.commitTitle(notes, QStringLiteral("Secrets"));
    // Asked right after the call and without waiting: once a write had finished, the writer would
    // look idle too and the check would prove nothing.
    EXPECT_FALSE(s.sidebar.commands().isBusy());
    // Favorites and Trash keep their titles.
    s.sidebar.commitTitle(s.folderOfType(VHFolderTypeTrash)->uuid(), QStringLiteral("Bin"));
    EXPECT_FALSE(s.sidebar.commands().isBusy());
}

// Follows a new folder through both ends of its naming: the first is dragged and then cancelled,
// the second is committed. Until the commit only the sidebar knows the folder, so each rebuild has
// to put it back among the stored ones.
TEST(FolderEditing, AnAddedFolderLivesInTheSidebarUntilItsTitleIsCommitted)
{
    SidebarStore s;
    const QString first = s.sidebar.addFolder(VHFolderTypeNotes, QStringLiteral("Notes"));
    const VHFolderListModel &model = s.sidebar.model();
    // The nine stored folders and the new one. It takes row 8 and Trash moves down to 9.
    ASSERT_EQ(model.rowCount(), 10);
    EXPECT_EQ(model.rowAt(8).uuid(), first); // before Trash
    EXPECT_EQ(s.sidebar.selectedUuid(), first);
    // A rebuild keeps it, though the store does not hold it.
    s.refresh();
    EXPECT_EQ(model.rowOfUuid(first), 8);
    // Dragged while still being named, it keeps its new place once the other
    // folders' new numbers are written.
    const VHSidebarDropPlanner::Drop up = s.sidebar.planDrop({{first, VHFolderTypeNotes}}, {2, false}, {});
    ASSERT_EQ(up.kind, VHSidebarDropPlanner::Drop::ReorderFolder);
    // The drop renumbers the stored folders, and refresh() then rebuilds from them. As the store
    // has no entry for this folder, row 2 can only come from what the sidebar remembers.
    s.sidebar.performDrop(up);
    ASSERT_TRUE(s.sidebar.waitIdle());
    s.refresh();
    EXPECT_EQ(model.rowOfUuid(first), 2);

    // Escape: it goes, and nothing was written.
    s.sidebar.cancelEdit(first);
    EXPECT_EQ(model.rowOfUuid(first), -1);
    ASSERT_TRUE(s.sidebar.waitIdle());
    // Still the nine default folders: the renumbering after the drag must not have carried the
    // unnamed one into the files.
    EXPECT_EQ(s.reread().folders.size(), 9);

    // Committed with its default title unchanged, it is saved as it stands.
    const QString second = s.sidebar.addFolder(VHFolderTypeNotes, QStringLiteral("Notes"));
    // For a stored folder an unchanged title writes nothing, as the rename test shows. Here the
    // same call has to write, or the folder would never be saved.
    s.sidebar.commitTitle(second, QStringLiteral("Notes"));
    ASSERT_TRUE(s.sidebar.waitIdle());
    EXPECT_TRUE(s.lastResult().ok);
    EXPECT_EQ(model.rowOfUuid(second), 8);
    EXPECT_TRUE(s.sidebar.uncommittedFolderUuid().isEmpty());
    const SidebarStore::Reread read = s.reread();
    EXPECT_EQ(SidebarStore::titlesAndIndexes(read.folders),
              QStringLiteral("Favorites=0 Web Logins=1 Wallet=2 Accounts=3 Other=4 Notes=5 Pictures=6 Documents=7 "
                             "Notes=8 Trash=9"));
    // Two folders now share both title and type, so only the uuid shows that the new one is at
    // place 8.
    EXPECT_EQ(read.folders.at(8)->uuid(), second);
    EXPECT_EQ(read.folders.at(8)->type(), VHFolderTypeNotes);
}

// An item in another folder serves as the control: it must survive while the deleted folder's own
// item disappears from the files.
TEST(FolderEditing, DeletingAFolderErasesItsItemsAndSpecialFoldersStay)
{
    SidebarStore s;
    const VHItemPtr kept = s.add(QStringLiteral("kept"), VHFolderTypeWebLogins);
    const VHItemPtr gone = s.add(QStringLiteral("gone"), VHFolderTypeOther);
    const QString other = s.folderOfType(VHFolderTypeOther)->uuid();
    s.sidebar.deleteFolder(other);
    ASSERT_TRUE(s.sidebar.waitIdle());
    EXPECT_TRUE(s.lastResult().ok);
    EXPECT_EQ(s.sidebar.model().rowOfUuid(other), -1);

    // Asked of the writer directly, Favorites and Trash are still refused.
    QSignalSpy refused(&s.sidebar.commands(), &VHFolderCommands::finished);
    s.sidebar.commands().deleteFolder(s.folderOfType(VHFolderTypeTrash)->uuid());
    s.sidebar.commands().deleteFolder(s.folderOfType(VHFolderTypeFavorites)->uuid());
    ASSERT_TRUE(s.sidebar.waitIdle());
    ASSERT_EQ(refused.size(), 2);
    for (const QList<QVariant> &result : refused)
        EXPECT_FALSE(result.at(0).value<Result>().ok);

    const SidebarStore::Reread read = s.reread();
    // Nine folders less Other; the two refused deletions took nothing away.
    EXPECT_EQ(read.folders.size(), 8);
    EXPECT_TRUE(read.items.contains(kept->uuid()));
    // Erased, not trashed.
    EXPECT_FALSE(read.items.contains(gone->uuid()));
}

// Each drop is built by hand and not planned from rows, which allows a uuid that is in no store
// and a move to the folder an item is already in.
TEST(FolderEditing, DropsTrashFavourAndMoveTheItemsTheStoreHolds)
{
    SidebarStore s;
    const VHItemPtr a = s.add(QStringLiteral("a"), VHFolderTypeWebLogins);
    const VHItemPtr b = s.add(QStringLiteral("b"), VHFolderTypeOther, VHItemTypeNote);
    const VHItemPtr album = s.add(QStringLiteral("album"), VHFolderTypePictures, VHItemTypeImages);
    const VHItemPtr c = s.add(QStringLiteral("c"), VHFolderTypeWebLogins);
    // Well formed but never saved. A drop naming it must still succeed for the other items, and
    // must not create an item under it.
    const QString missing = QStringLiteral("00000000-0000-4000-8000-000000000000");
    using Drop = VHSidebarDropPlanner::Drop;
    // Performs one drop, waits for it and returns its result, so the drops run strictly one after
    // another and lastResult() belongs to the one just made.
    const auto drop = [&](Drop::Kind kind, const QStringList &uuids, qint64 targetType) {
        Drop d;
        d.kind = kind;
        d.uuids = uuids;
        d.targetUuid = s.folderOfType(targetType)->uuid();
        s.sidebar.performDrop(d);
        EXPECT_TRUE(s.sidebar.waitIdle());
        return s.lastResult();
    };

    {
        // One stamp for every item of the drop, whatever its type.
        VHManualClock clock;
        // The clock takes milliseconds since 1970, while stamps are whole seconds from the
        // reference date. The extra 999 ms must be cut off, not rounded up: 700000000 is expected,
        // not 700000001.
        clock.setMSecsSinceEpoch((VHReferenceDateOffset + 700000000) * 1000 + 999);
        EXPECT_TRUE(drop(Drop::TrashItems, {a->uuid(), album->uuid(), missing}, VHFolderTypeTrash).ok);
        clock.setMSecsSinceEpoch((VHReferenceDateOffset + 700000100) * 1000);
        EXPECT_TRUE(drop(Drop::FavorItems, {b->uuid(), missing}, VHFolderTypeFavorites).ok);
    }
    // Into the folder it is in already: nothing to write, nothing changed.
    const Result same = drop(Drop::MoveItems, {c->uuid()}, VHFolderTypeWebLogins);
    EXPECT_TRUE(same.ok);
    // ok and changed are separate: a move with nothing to do succeeds, but reports no change.
    EXPECT_FALSE(same.changed);
    // The two items come from different folders, c from Web Logins and b from Other, and go in one
    // drop.
    const Result moved = drop(Drop::MoveItems, {c->uuid(), b->uuid()}, VHFolderTypeNotes);
    EXPECT_TRUE(moved.ok);
    EXPECT_TRUE(moved.changed);

    const SidebarStore::Reread read = s.reread();
    EXPECT_EQ(read.items.value(a->uuid())->dateTrashed(), 700000000);
    EXPECT_EQ(read.items.value(album->uuid())->dateTrashed(), 700000000);
    // Zero means not trashed; c was only moved.
    EXPECT_EQ(read.items.value(c->uuid())->dateTrashed(), 0);
    EXPECT_EQ(read.items.value(b->uuid())->dateFavorited(), 700000100);
    const QString notes = s.folderOfType(VHFolderTypeNotes)->uuid();
    EXPECT_EQ(read.parents.value(c->uuid()), notes);
    EXPECT_EQ(read.parents.value(b->uuid()), notes);
    // Favoured and moved, it is still a favourite.
    EXPECT_EQ(read.items.value(b->uuid())->dateFavorited(), 700000100);
    EXPECT_FALSE(read.items.contains(missing));
}

// Reorders a folder and empties the Trash without a wait between them, so both writes have to
// reach the files whatever their overlap.
TEST(FolderEditing, ADraggedFolderIsSavedAtItsNewPlaceAndEmptyingTheTrashErases)
{
    SidebarStore s;
    const VHItemPtr trashed = s.add(QStringLiteral("t"), VHFolderTypeWebLogins);
    {
        // Only the date is set and no folder is changed. A date other than 0 is enough for the
        // item to count as in the Trash and to be erased with it.
        VHItemPtr copy = trashed->copy();
        copy->setDateTrashed(5);
        ASSERT_TRUE(s.store.database->saveItem(copy));
    }
    // Each rebuild reads whether the Trash holds items, for the browse state.
    QSignalSpy trashRead(&s.sidebar, &VHSidebarPresenter::trashHasItemsRead);
    s.refresh();
    ASSERT_FALSE(trashRead.isEmpty());
    EXPECT_TRUE(trashRead.last().at(0).toBool());

    const VHItemRows rows = s.sidebar.model().rows();
    const int notes = s.sidebar.model().rowOfUuid(s.folderOfType(VHFolderTypeNotes)->uuid());
    // Favorites stays at row 0, so a drop at 1 is the highest place tried here. The kind is
    // checked before performing, as a drop planned as something else would make the later checks
    // meaningless.
    const VHSidebarDropPlanner::Drop up =
        s.sidebar.planDrop({{rows.at(notes).uuid(), VHFolderTypeNotes}}, {1, false}, {});
    ASSERT_EQ(up.kind, VHSidebarDropPlanner::Drop::ReorderFolder);
    s.sidebar.performDrop(up);
    EXPECT_EQ(s.sidebar.model().rowAt(1).type(), VHFolderTypeNotes); // at once
    s.sidebar.emptyTrash();
    ASSERT_TRUE(s.sidebar.waitIdle());
    // The last reading after emptying must have turned to false without another refresh() from the
    // test.
    EXPECT_FALSE(trashRead.last().at(0).toBool());

    const SidebarStore::Reread read = s.reread();
    // Notes goes from 5 to 1, the four folders from Web Logins to Other each move down one, and
    // Pictures and Documents keep 6 and 7.
    EXPECT_EQ(SidebarStore::titlesAndIndexes(read.folders),
              QStringLiteral("Favorites=0 Notes=1 Web Logins=2 Wallet=3 Accounts=4 Other=5 Pictures=6 Documents=7 "
                             "Trash=8"));
    EXPECT_FALSE(read.items.contains(trashed->uuid()));
}
