// The merge of a reload into the records: the files' changes enter, the
// records views hold stay the same objects, and writes made while the pass
// read stay as they were written.
#include "VHItemTable.h"
#include "VHTypes.h"
#include "VHUtils.h"

#include <QHash>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// One record of a package as a test names it: a short name, the name of its
// parent (empty at the top level), its title and its type.
struct Node
{
    const char *name;
    const char *parent;
    const char *title;
    // 0 marks an attachment, such as the photo of an album. Folder types lie below 1000 and item
    // types above, the split RandomTable::walkedFolders() also uses.
    qint64 type;
};

QString uuidOf(const QString &name)
{
    // The map lives as long as the program, so a name keeps its uuid across loads and tests. That
    // is what makes "a" in a second load the same record as "a" in the first, although the objects
    // differ.
    static QHash<QString, QString> uuids;
    auto it = uuids.find(name);
    if (it == uuids.end())
        it = uuids.insert(name, VHUtils::generateUUID());
    return *it;
}

// What a load of such a package gives: new objects, linked as the loader links them.
VHPackageLoader::Result load(std::initializer_list<Node> nodes)
{
    VHPackageLoader::Result result;
    for (const Node &node : nodes) {
        VHItemPtr item = VHItem::itemWithTitle(QString::fromUtf8(node.title), node.type);
        item->setUuid(uuidOf(QString::fromUtf8(node.name)));
        const QString parent = QString::fromUtf8(node.parent);
        if (parent.isEmpty()) {
            result.folders.append(item);
        } else {
            // The parent is looked up among the nodes already entered, so a node must come after
            // its parent: "photo" after "album", "album" after "notes". Otherwise the lookup gives
            // null and the next lines would use it.
            const VHItemPtr parentItem = result.table.value(uuidOf(parent));
            // The link is made on both sides, child to parent and parent to child. shape() checks
            // both, and a merge has to keep both.
            item->setParentItem(parentItem);
            parentItem->childItems().append(item);
        }
        // Records of every depth go into the table by uuid, while result.folders holds the top
        // level alone.
        result.table.insert(item->uuid(), item);
    }
    return result;
}

// The records of the table as "name<parent:title", sorted, after checking that
// every link runs both ways.
QStringList shape(const VHItemTable &table, std::initializer_list<const char *> names)
{
    QStringList lines;
    for (const char *n : names) {
        const QString name = QString::fromUtf8(n);
        // A name the table does not know gives no line, so a record missing on one side shows up
        // as a line missing there.
        const VHItemPtr record = table.recordWithUID(uuidOf(name));
        if (!record)
            continue;
        QString parentName;
        if (const VHItemPtr parent = record->parentItem()) {
            // Compares objects, not uuids: a record linked to the loader's copy of its parent,
            // instead of the one the table holds, fails here even though both have the same uuid.
            EXPECT_EQ(table.recordWithUID(parent->uuid()), parent) << n << ": its parent is not the table's";
            // A move that appended without removing, or that appended twice, would give a count
            // other than 1.
            EXPECT_EQ(parent->childItems().count(record), 1) << n << ": not once in its parent's children";
            // Turns the parent's uuid back into its short name. A top-level record keeps an empty
            // name, as in "logins<:Logins", while an item reads "a<logins:a".
            for (const char *p : names) {
                if (uuidOf(QString::fromUtf8(p)) == parent->uuid())
                    parentName = QString::fromUtf8(p);
            }
        }
        for (const VHItemPtr &child : record->childItems())
            EXPECT_EQ(child->parentItem(), record) << n << ": a child that names another parent";
        lines.append(name + u'<' + parentName + u':' + record->title());
    }
    lines.sort();
    return lines;
}

// shape() sees just the names it is given, so a name used in a new case has to be added here. "new
// folder", "photo2", "mine" and "d" are not in the starting package; the cases bring them in.
const std::initializer_list<const char *> allNames = {"logins", "notes", "trash",  "new folder", "a",
                                                      "b",      "c",     "album",  "photo",      "photo2",
                                                      "mine",   "d"};

// The package every case starts from.
VHPackageLoader::Result startingPackage()
{
    return load({{"logins", "", "Logins", VHFolderTypeWebLogins},
                 {"notes", "", "Notes", VHFolderTypeNotes},
                 {"trash", "", "Trash", VHFolderTypeTrash},
                 {"a", "logins", "a", VHItemTypeWebLogin},
                 {"b", "logins", "b", VHItemTypeWebLogin},
                 {"c", "notes", "c", VHItemTypeNote},
                 {"album", "notes", "album", VHItemTypeImages},
                 {"photo", "album", "photo", 0}});
}

// A table loaded from the starting package.
struct Loaded
{
    Loaded()
    {
        VHPackageLoader::Result first = startingPackage();
        // The first load takes the same road as a reload: the pass begins on an empty table, so
        // the files' records are all new to it.
        table.merge(VHItemTable::compare(table.beginPass(), first), first);
        for (const char *name : allNames) {
            // Names that are not in the starting package have no record yet and are left out of
            // `held`.
            if (const VHItemPtr record = table.recordWithUID(uuidOf(QString::fromUtf8(name))))
                held.insert(QString::fromUtf8(name), record);
        }
    }
    // Reloads `files` with no write meanwhile.
    void reload(VHPackageLoader::Result files)
    {
        // compare() runs right after beginPass(), so no write can fall between them and the files
        // decide alone.
        const VHItemTable::Changes changes = VHItemTable::compare(table.beginPass(), files);
        table.merge(changes, files);
    }

    VHItemTable table;
    // Kept as pointers, so that a test can tell a record updated in place from one replaced by an
    // equal object.
    QHash<QString, VHItemPtr> held; // the records as views hold them
};

struct Case
{
    const char *what;
    // A function rather than a finished result, because a case needs its files twice, each time as
    // new objects: once for the reload and once for the table it is compared with.
    VHPackageLoader::Result (*files)();
};

} // namespace

TEST(ItemTable, AReloadEntersWhatTheFilesSayAndKeepsTheRecordsViewsHold)
{
    const Case cases[] = {
        {"nothing changed", startingPackage},
        {"renamed", [] {
             return load({{"logins", "", "Logins", 1}, {"notes", "", "Notes", 4}, {"trash", "", "Trash", 501},
                          {"a", "logins", "a renamed", 1001}, {"b", "logins", "b", 1001}, {"c", "notes", "c", 5001},
                          {"album", "notes", "album", 8001}, {"photo", "album", "photo", 0}});
         }},
        {"moved to the trash, an album with its photo too", [] {
             // The photo still names the album as its parent. The album moves and must take the
             // photo with it without a change to the photo's own record.
             return load({{"logins", "", "Logins", 1}, {"notes", "", "Notes", 4}, {"trash", "", "Trash", 501},
                          {"b", "logins", "b", 1001}, {"a", "trash", "a", 1001}, {"c", "notes", "c", 5001},
                          {"album", "trash", "album", 8001}, {"photo", "album", "photo", 0}});
         }},
        {"an item and a photo removed", [] {
             // "b" goes from a folder that stays and "photo" from an album that stays, so both
             // parents must lose a child and keep their identity.
             return load({{"logins", "", "Logins", 1}, {"notes", "", "Notes", 4}, {"trash", "", "Trash", 501},
                          {"a", "logins", "a", 1001}, {"c", "notes", "c", 5001}, {"album", "notes", "album", 8001}});
         }},
        {"a folder removed with its items", [] {
             // Leaving out "notes" leaves out "c", "album" and "photo" as well: three levels have
             // to go from the table together.
             return load({{"logins", "", "Logins", 1}, {"trash", "", "Trash", 501}, {"a", "logins", "a", 1001},
                          {"b", "logins", "b", 1001}});
         }},
        {"a new folder with items, a new photo", [] {
             // "b" is an old record that moves into a folder the table has never seen, so the new
             // folder must be in place before the move can link to it. "d" is new inside a new
             // folder, and "photo2" is new inside an old album.
             return load({{"logins", "", "Logins", 1}, {"notes", "", "Notes", 4}, {"trash", "", "Trash", 501},
                          {"new folder", "", "New", 9}, {"a", "logins", "a", 1001}, {"b", "new folder", "b", 1001},
                          {"d", "new folder", "d", 1001}, {"c", "notes", "c", 5001},
                          {"album", "notes", "album", 8001}, {"photo", "album", "photo", 0},
                          {"photo2", "album", "photo2", 0}});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new table for each case, so that no case builds on the result of another.
        Loaded loaded;
        VHPackageLoader::Result files = c.files();
        // What a table loaded from these files alone holds.
        VHItemTable expected;
        // A second set of objects for the expected table. With one set for both, the two tables
        // could share records, and a change to one would show in the other.
        VHPackageLoader::Result copy = c.files();
        expected.merge(VHItemTable::compare(expected.beginPass(), copy), copy);

        loaded.reload(std::move(files));
        // The merged table must look like one that never held anything but these files, with
        // titles, parents and absences included.
        EXPECT_EQ(shape(loaded.table, allNames), shape(expected, allNames));
        const auto uuids = [](const VHItemList &records) {
            QStringList list;
            for (const VHItemPtr &record : records)
                list.append(record->uuid());
            return list;
        };
        // The lists are compared without sorting, so the order of the folders has to agree as
        // well.
        EXPECT_EQ(uuids(loaded.table.folderItems()), uuids(expected.folderItems()));
        for (auto it = loaded.held.constBegin(); it != loaded.held.constEnd(); ++it) {
            const VHItemPtr now = loaded.table.recordWithUID(it.value()->uuid());
            // A held record may be gone, if the files no longer have it, but it must not come back
            // as a different object: a view would then go on showing one the table no longer
            // knows.
            EXPECT_TRUE(!now || now == it.value()) << it.key().toStdString() << " was replaced";
        }
    }
}

TEST(ItemTable, WritesDuringAPassStayAsWrittenAndTheNextPassTakesTheFilesAgain)
{
    Loaded loaded;
    VHItemTable &table = loaded.table;
    // Taken before the writes below. compare() later sets the files against this state, so it
    // finds what the other program changed and does not take our own writes for changes in the
    // files.
    const QHash<QString, VHItemPtr> before = table.beginPass();

    // Written while the pass reads: a new item, a rename, a move, a delete.
    VHItemPtr mine = VHItem::itemWithTitle(QStringLiteral("mine"), VHItemTypeWebLogin);
    mine->setUuid(uuidOf(QStringLiteral("mine")));
    // storedParent() is given the folder a view holds, and its answer becomes the parent the new
    // record is entered under.
    table.enterSaved(mine, table.storedParent(loaded.held.value(QStringLiteral("logins"))));
    // The rename is made on a copy and handed to enterSaved(), so the record in the table does not
    // change before the write is entered.
    VHItemPtr renamed = loaded.held.value(QStringLiteral("b"))->copy();
    renamed->setTitle(QStringLiteral("b written"));
    table.enterSaved(renamed, renamed->parentItem());
    // The album takes its photo along, so this write concerns two records although one is named.
    table.enterMoved(loaded.held.value(QStringLiteral("album")), loaded.held.value(QStringLiteral("trash")));
    // The files below still list "c", as they were read before the delete. The merge must not
    // bring it back.
    table.enterRemoved(loaded.held.value(QStringLiteral("c")));

    // The files as listed before those writes, with a rename by the other
    // program of a record we also wrote, and one of a record we did not.
    VHPackageLoader::Result files =
        load({{"logins", "", "Logins", 1}, {"notes", "", "Notes", 4}, {"trash", "", "Trash", 501},
              {"a", "logins", "a elsewhere", 1001}, {"b", "logins", "b elsewhere", 1001},
              {"c", "notes", "c", 5001}, {"album", "notes", "album", 8001}});
    // By this comparison "c" is unchanged, "mine" is in neither state, "photo" is gone from the
    // files, and "a" and "b" have new titles. It knows nothing of the writes; setting those
    // against the changes is left to merge().
    const VHItemTable::Changes changes = VHItemTable::compare(before, files);
    table.merge(changes, files);
    // Only "a" follows the files, since nobody wrote it during the pass. "b" keeps the written
    // title, "album" stays in the trash, "c" stays deleted and "mine" stays although the files do
    // not list it. "photo" stays too, because its album was moved during the pass.
    EXPECT_EQ(shape(table, allNames), QStringList({QStringLiteral("a<logins:a elsewhere"),
                                                   QStringLiteral("album<trash:album"),
                                                   QStringLiteral("b<logins:b written"), QStringLiteral("logins<:Logins"),
                                                   QStringLiteral("mine<logins:mine"), QStringLiteral("notes<:Notes"),
                                                   QStringLiteral("photo<album:photo"), QStringLiteral("trash<:Trash")}));

    // The next pass reads the files as they are now: the last writer of b wins there.
    loaded.reload(load({{"logins", "", "Logins", 1}, {"notes", "", "Notes", 4}, {"trash", "", "Trash", 501},
                        {"a", "logins", "a elsewhere", 1001}, {"b", "logins", "b elsewhere", 1001},
                        {"mine", "logins", "mine", 1001}, {"album", "trash", "album", 8001},
                        {"photo", "album", "photo", 0}}));
    // Keeping a write holds for the pass it was made in and no longer. Nothing was written since
    // this pass began, so the title in the files replaces "b written".
    EXPECT_TRUE(shape(table, allNames).contains(QStringLiteral("b<logins:b elsewhere")));
}

TEST(ItemTable, ARecordWrittenIntoAFolderTheFilesLostGoesWithIt)
{
    Loaded loaded;
    VHItemTable &table = loaded.table;
    // "notes" is still there at this point, so its absence from the files counts as a removal.
    const QHash<QString, VHItemPtr> before = table.beginPass();
    VHItemPtr mine = VHItem::itemWithTitle(QStringLiteral("mine"), VHItemTypeNote);
    mine->setUuid(uuidOf(QStringLiteral("mine")));
    // This is the limit of the rule in the test above: a write made during the pass stays, but not
    // when the folder it went into is gone.
    table.enterSaved(mine, table.storedParent(loaded.held.value(QStringLiteral("notes"))));

    // The other program removed the folder.
    VHPackageLoader::Result files = load({{"logins", "", "Logins", 1}, {"trash", "", "Trash", 501},
                                          {"a", "logins", "a", 1001}, {"b", "logins", "b", 1001}});
    const VHItemTable::Changes changes = VHItemTable::compare(before, files);
    table.merge(changes, files);
    // Were the record kept, its parent would be a folder the table no longer has, and no walk from
    // the folders would reach it.
    EXPECT_FALSE(table.recordWithUID(mine->uuid()));
    // The records that were in "notes" before the pass, "c", "album" and "photo", have gone as
    // well.
    EXPECT_EQ(shape(table, allNames), QStringList({QStringLiteral("a<logins:a"), QStringLiteral("b<logins:b"),
                                                   QStringLiteral("logins<:Logins"), QStringLiteral("trash<:Trash")}));
}

namespace {

// A table driven by random writes and merges, with every uuid it was ever
// handed, so that a test can walk every record it holds.
class RandomTable
{
public:
    explicit RandomTable(quint32 seed) : m_random(seed) {}

    // What folderItems() answered when it walked every record: those with a
    // folder type, by sortIndex then uuid.
    QStringList walkedFolders() const
    {
        VHItemList folders;
        // m_uuids also lists records that have since been removed. They are not in the table any
        // more and are skipped, so the list never needs pruning.
        for (const QString &uuid : m_uuids) {
            const VHItemPtr record = table.recordWithUID(uuid);
            // Type 0 is an attachment and types from 1000 up are items. A folder saved again with
            // an item type therefore drops out, even though it still lies at the top level.
            if (record && record->type() != 0 && record->type() < 1000)
                folders.append(record);
        }
        std::sort(folders.begin(), folders.end(), [](const VHItemPtr &a, const VHItemPtr &b) {
            // Sort indexes are drawn from 0 to 3, so equal ones are common. The uuid decides
            // between those and makes the order the same however the list was built.
            return a->sortIndex() != b->sortIndex() ? a->sortIndex() < b->sortIndex() : a->uuid() < b->uuid();
        });
        return uuids(folders);
    }

    static QStringList uuids(const VHItemList &records)
    {
        QStringList list;
        for (const VHItemPtr &record : records)
            list.append(record->uuid());
        return list;
    }

    // One random write as the store makes them; answers what it did.
    const char *write()
    {
        const VHItemList folders = table.folderItems();
        // The direct children of the folders, without their attachments. Children of a top-level
        // record that lost its folder type are not among them, so the writes below do not pick
        // them.
        const VHItemList items = children(folders);
        switch (m_random.bounded(10)) {
        case 0:
            // No parent means the top level.
            table.enterSaved(fresh(folderType(), m_random.bounded(4)), nullptr);
            return "a new folder";
        case 1:
        case 2:
            if (folders.isEmpty())
                return "nothing";
            table.enterSaved(fresh(itemType(), 0), pick(folders));
            return "a new item";
        case 3: {
            if (items.isEmpty())
                return "nothing";
            const VHItemPtr item = pick(items);
            // An attachment is a record of type 0 whose parent is an item. It must never appear
            // among the folders.
            table.enterSaved(fresh(0, 0), item);
            return "a new attachment";
        }
        case 4: {
            // A copy of a folder saved with another place in the order, or
            // (rarely, as a broken package may have it) another type.
            if (folders.isEmpty())
                return "nothing";
            // The table's own record must not change before the save: a list of folders kept in
            // order has to learn of the new place from enterSaved().
            VHItemPtr copy = pick(folders)->copy();
            copy->setSortIndex(m_random.bounded(4));
            // One save in four changes the type, and half of those make the folder an item, so
            // about one in eight takes a record out of the folders without removing it.
            if (m_random.bounded(4) == 0)
                copy->setType(m_random.bounded(2) ? itemType() : folderType());
            table.enterSaved(copy, nullptr);
            return "a folder saved again";
        }
        case 5:
            if (items.isEmpty() || folders.isEmpty())
                return "nothing";
            // The folder may be the one the item is in already, so a move to the same place is
            // covered too.
            table.enterMoved(pick(items), pick(folders));
            return "an item moved";
        case 6: {
            if (items.isEmpty() || folders.isEmpty())
                return "nothing";
            VHItemList some;
            for (int i = 0; i < 3; ++i)
                some.append(pick(items));
            const VHItemPtr folder = pick(folders);
            // Items already in the target are dropped first. Then the sort brings equal pointers
            // together so that unique() can drop repeats: picks x, y, x with y already in the
            // folder leave x alone. The list may end up empty.
            some.removeIf([&folder](const VHItemPtr &item) { return item->parentItem() == folder; });
            std::sort(some.begin(), some.end());
            some.erase(std::unique(some.begin(), some.end()), some.end());
            table.enterMoved(some, folder);
            return "items moved";
        }
        case 7:
            if (items.isEmpty())
                return "nothing";
            table.enterRemoved(pick(items));
            return "an item removed";
        case 8: {
            if (items.isEmpty())
                return "nothing";
            VHItemList some{pick(items), pick(items)};
            // Both picks can hit the same item, which must then be passed once.
            if (some.first() == some.last())
                some.removeLast();
            table.enterRemoved(some);
            return "items removed";
        }
        default:
            if (folders.isEmpty())
                return "nothing";
            // The items in the folder go with it, along with their attachments.
            table.enterRemovedFolder(pick(folders));
            return "a folder removed";
        }
    }

    // A reload of the package as another program changed it, with writes of
    // our own while it read.
    void reload()
    {
        VHPackageLoader::Result files;
        // The snapshot plays the part of the files. changeFiles() edits its records directly, so
        // this relies on snapshot() giving objects apart from the table's own; otherwise the table
        // would change with no pass at all.
        files.folders = table.snapshot();
        // None to three changes, so a reload of unchanged files comes up as well.
        for (int i = int(m_random.bounded(4)); i > 0; --i)
            changeFiles(&files);
        // Builds the index by uuid from the tree, as a loader would deliver it. It has to run
        // after the changes: records under a removed folder are not reached and so are missing
        // from the index too.
        const auto collect = [&files](const auto &self, const VHItemPtr &record) -> void {
            files.table.insert(record->uuid(), record);
            for (const VHItemPtr &child : record->childItems())
                self(self, child);
        };
        for (const VHItemPtr &folder : std::as_const(files.folders))
            collect(collect, folder);
        // The pass begins before our own writes, so those fall inside it, and merge() has to
        // settle them with the changes in the files.
        const QHash<QString, VHItemPtr> before = table.beginPass();
        for (int i = int(m_random.bounded(3)); i > 0; --i)
            write();
        const VHItemTable::Changes changes = VHItemTable::compare(before, files);
        table.merge(changes, files);
    }

    VHItemTable table;

private:
    // New records must be made here. The uuid is noted at once, and walkedFolders() would not see
    // a folder whose uuid is not in the list, so the two answers would differ for no fault of the
    // table.
    VHItemPtr fresh(qint64 type, qint64 sortIndex)
    {
        VHItemPtr record = VHItem::itemWithTitle(QStringLiteral("r%1").arg(m_uuids.size()), type, sortIndex);
        record->setUuid(VHUtils::generateUUID());
        m_uuids.append(record->uuid());
        return record;
    }
    qint64 folderType()
    {
        const qint64 types[] = {VHFolderTypeWebLogins, VHFolderTypeNotes, VHFolderTypeOther, VHFolderTypeTrash};
        return types[m_random.bounded(4)];
    }
    qint64 itemType()
    {
        const qint64 types[] = {VHItemTypeWebLogin, VHItemTypeNote, VHItemTypeImages};
        return types[m_random.bounded(3)];
    }
    // The list must not be empty: there is no element to answer with. Callers check before they
    // pick.
    VHItemPtr pick(const VHItemList &list) { return list.at(m_random.bounded(int(list.size()))); }
    static VHItemList children(const VHItemList &folders)
    {
        VHItemList items;
        for (const VHItemPtr &folder : folders)
            items.append(folder->childItems());
        return items;
    }

    // One change another program makes to the files: a folder made, removed,
    // reordered or retyped; an item moved or removed.
    void changeFiles(VHPackageLoader::Result *files)
    {
        // A reference, so adding or removing a folder changes the result itself.
        VHItemList &folders = files->folders;
        const VHItemList items = children(folders);
        switch (m_random.bounded(6)) {
        case 0:
            folders.append(fresh(folderType(), m_random.bounded(4)));
            break;
        case 1:
            if (!folders.isEmpty())
                folders.removeAt(m_random.bounded(int(folders.size())));
            break;
        case 2:
            if (!folders.isEmpty())
                pick(folders)->setSortIndex(m_random.bounded(4));
            break;
        case 3:
            // One time in three the folder becomes an item in the files, so a merge also has to
            // take a record out of the folders because of its type.
            if (!folders.isEmpty())
                pick(folders)->setType(m_random.bounded(3) ? folderType() : itemType());
            break;
        case 4:
            if (!items.isEmpty() && !folders.isEmpty()) {
                const VHItemPtr item = pick(items);
                const VHItemPtr folder = pick(folders);
                // All three steps are needed: without the first the item would be in two folders,
                // and without the others its parent and the child list would disagree. Moved to
                // its own folder, it just goes to the end.
                item->parentItem()->childItems().removeAll(item);
                item->setParentItem(folder);
                folder->childItems().append(item);
            }
            break;
        default:
            if (!items.isEmpty()) {
                const VHItemPtr item = pick(items);
                // Unlinking the item from its parent is enough: the walk that builds the index no
                // longer reaches it or its attachments.
                item->parentItem()->childItems().removeAll(item);
            }
            break;
        }
    }

    // Seeded once per table, it draws both the kinds of change and the records they hit.
    QRandomGenerator m_random;
    // The uuids of records made for the table or for its files, removed ones included. A saved
    // copy keeps its uuid and adds none.
    QStringList m_uuids;
};

} // namespace

// The folders are kept as records change rather than found by a walk over every
// record; whatever the writes and reloads, the answer is the walk's.
TEST(ItemTable, FolderItemsEqualAWalkOverEveryRecordAfterRandomWritesAndReloads)
{
    for (quint32 seed = 1; seed <= 40; ++seed) {
        RandomTable random(seed);
        for (int step = 0; step < 150; ++step) {
            // A generator of its own, seeded from the seed and the step, decides between a reload
            // and a write, so this choice takes no number from the table's sequence. Seed 3 at
            // step 17 uses 3017; with 150 steps no two pairs share a value. About one step in five
            // is a reload.
            const bool reload = QRandomGenerator(seed * 1000 + quint32(step)).bounded(5) == 0;
            const char *what = "a reload";
            if (reload)
                random.reload();
            else
                what = random.write();
            // Checked after every step, 6000 in all, so a failure names the first write or reload
            // after which the kept folders and the walk disagree.
            ASSERT_EQ(RandomTable::uuids(random.table.folderItems()), random.walkedFolders())
                << "seed " << seed << ", step " << step << ": " << what;
        }
    }
}
