// The merge of a reload into the records: the files' changes enter, the
// records views hold stay the same objects, and writes made while the pass
// read stay as they were written.
#include "VHItemTable.h"
#include "VHTypes.h"
#include "VHUtils.h"

#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// One record of a package as a test names it: a short name, the name of its
// parent (empty at the top level), its title and its type.
struct Node
{
    const char *name;
    const char *parent;
    const char *title;
    qint64 type;
};

QString uuidOf(const QString &name)
{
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
            const VHItemPtr parentItem = result.table.value(uuidOf(parent));
            item->setParentItem(parentItem);
            parentItem->childItems().append(item);
        }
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
        const VHItemPtr record = table.recordWithUID(uuidOf(name));
        if (!record)
            continue;
        QString parentName;
        if (const VHItemPtr parent = record->parentItem()) {
            EXPECT_EQ(table.recordWithUID(parent->uuid()), parent) << n << ": its parent is not the table's";
            EXPECT_EQ(parent->childItems().count(record), 1) << n << ": not once in its parent's children";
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
        table.merge(VHItemTable::compare(table.beginPass(), first), first);
        for (const char *name : allNames) {
            if (const VHItemPtr record = table.recordWithUID(uuidOf(QString::fromUtf8(name))))
                held.insert(QString::fromUtf8(name), record);
        }
    }
    // Reloads `files` with no write meanwhile.
    void reload(VHPackageLoader::Result files)
    {
        const VHItemTable::Changes changes = VHItemTable::compare(table.beginPass(), files);
        table.merge(changes, files);
    }

    VHItemTable table;
    QHash<QString, VHItemPtr> held; // the records as views hold them
};

struct Case
{
    const char *what;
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
             return load({{"logins", "", "Logins", 1}, {"notes", "", "Notes", 4}, {"trash", "", "Trash", 501},
                          {"b", "logins", "b", 1001}, {"a", "trash", "a", 1001}, {"c", "notes", "c", 5001},
                          {"album", "trash", "album", 8001}, {"photo", "album", "photo", 0}});
         }},
        {"an item and a photo removed", [] {
             return load({{"logins", "", "Logins", 1}, {"notes", "", "Notes", 4}, {"trash", "", "Trash", 501},
                          {"a", "logins", "a", 1001}, {"c", "notes", "c", 5001}, {"album", "notes", "album", 8001}});
         }},
        {"a folder removed with its items", [] {
             return load({{"logins", "", "Logins", 1}, {"trash", "", "Trash", 501}, {"a", "logins", "a", 1001},
                          {"b", "logins", "b", 1001}});
         }},
        {"a new folder with items, a new photo", [] {
             return load({{"logins", "", "Logins", 1}, {"notes", "", "Notes", 4}, {"trash", "", "Trash", 501},
                          {"new folder", "", "New", 9}, {"a", "logins", "a", 1001}, {"b", "new folder", "b", 1001},
                          {"d", "new folder", "d", 1001}, {"c", "notes", "c", 5001},
                          {"album", "notes", "album", 8001}, {"photo", "album", "photo", 0},
                          {"photo2", "album", "photo2", 0}});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Loaded loaded;
        VHPackageLoader::Result files = c.files();
        // What a table loaded from these files alone holds.
        VHItemTable expected;
        VHPackageLoader::Result copy = c.files();
        expected.merge(VHItemTable::compare(expected.beginPass(), copy), copy);

        loaded.reload(std::move(files));
        EXPECT_EQ(shape(loaded.table, allNames), shape(expected, allNames));
        const auto uuids = [](const VHItemList &records) {
            QStringList list;
            for (const VHItemPtr &record : records)
                list.append(record->uuid());
            return list;
        };
        EXPECT_EQ(uuids(loaded.table.folderItems()), uuids(expected.folderItems()));
        for (auto it = loaded.held.constBegin(); it != loaded.held.constEnd(); ++it) {
            const VHItemPtr now = loaded.table.recordWithUID(it.value()->uuid());
            EXPECT_TRUE(!now || now == it.value()) << it.key().toStdString() << " was replaced";
        }
    }
}

TEST(ItemTable, WritesDuringAPassStayAsWrittenAndTheNextPassTakesTheFilesAgain)
{
    Loaded loaded;
    VHItemTable &table = loaded.table;
    const QHash<QString, VHItemPtr> before = table.beginPass();

    // Written while the pass reads: a new item, a rename, a move, a delete.
    VHItemPtr mine = VHItem::itemWithTitle(QStringLiteral("mine"), VHItemTypeWebLogin);
    mine->setUuid(uuidOf(QStringLiteral("mine")));
    table.enterSaved(mine, table.storedParent(loaded.held.value(QStringLiteral("logins"))));
    VHItemPtr renamed = loaded.held.value(QStringLiteral("b"))->copy();
    renamed->setTitle(QStringLiteral("b written"));
    table.enterSaved(renamed, renamed->parentItem());
    table.enterMoved(loaded.held.value(QStringLiteral("album")), loaded.held.value(QStringLiteral("trash")));
    table.enterRemoved(loaded.held.value(QStringLiteral("c")));

    // The files as listed before those writes, with a rename by the other
    // program of a record we also wrote, and one of a record we did not.
    VHPackageLoader::Result files =
        load({{"logins", "", "Logins", 1}, {"notes", "", "Notes", 4}, {"trash", "", "Trash", 501},
              {"a", "logins", "a elsewhere", 1001}, {"b", "logins", "b elsewhere", 1001},
              {"c", "notes", "c", 5001}, {"album", "notes", "album", 8001}});
    const VHItemTable::Changes changes = VHItemTable::compare(before, files);
    table.merge(changes, files);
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
    EXPECT_TRUE(shape(table, allNames).contains(QStringLiteral("b<logins:b elsewhere")));
}

TEST(ItemTable, ARecordWrittenIntoAFolderTheFilesLostGoesWithIt)
{
    Loaded loaded;
    VHItemTable &table = loaded.table;
    const QHash<QString, VHItemPtr> before = table.beginPass();
    VHItemPtr mine = VHItem::itemWithTitle(QStringLiteral("mine"), VHItemTypeNote);
    mine->setUuid(uuidOf(QStringLiteral("mine")));
    table.enterSaved(mine, table.storedParent(loaded.held.value(QStringLiteral("notes"))));

    // The other program removed the folder.
    VHPackageLoader::Result files = load({{"logins", "", "Logins", 1}, {"trash", "", "Trash", 501},
                                          {"a", "logins", "a", 1001}, {"b", "logins", "b", 1001}});
    const VHItemTable::Changes changes = VHItemTable::compare(before, files);
    table.merge(changes, files);
    EXPECT_FALSE(table.recordWithUID(mine->uuid()));
    EXPECT_EQ(shape(table, allNames), QStringList({QStringLiteral("a<logins:a"), QStringLiteral("b<logins:b"),
                                                   QStringLiteral("logins<:Logins"), QStringLiteral("trash<:Trash")}));
}
