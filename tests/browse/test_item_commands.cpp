// The item commands against a real store in a temporary folder: each result is
// read back through a second store opened on the same folder.
#include "FolderOfType.h"
#include "StoreTestSupport.h"
#include "VHClock.h"
#include "VHFolderCommands.h"
#include "VHItemCommands.h"
#include "VHItemDescriptor.h"
#include "VHTypes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Exercises adding, titling, trashing and restoring items, checking both the signals the commands
// emit and what ends up in the files. Apart from the plan table, which needs no store, each test
// builds a CommandStore, sets its signal spies, issues commands and then blocks on waitIdle(),
// since results may be counted only once the queue has drained. The password is shared by the
// constructor and reread(), because both open the same folder.
const QString password = QStringLiteral("commands");

struct CommandStore
{
    CommandStore()
        : folder(freshFolder(QStringLiteral("commands")))
        , store(folder)
        , commands(*store.database)
    {
        VHError error;
        // ASSERT macros cannot be used in a constructor, so a failed setup is recorded with the
        // store's own error text and the test runs on.
        EXPECT_TRUE(store.database->setupDefaultDatabaseWithPassword(password, &error))
            << error.toString().toStdString();
        store.database->setPassword(password);
        // The tests look up built-in folders straight after construction, so the load is waited
        // for here.
        EXPECT_TRUE(store.waitForState(VHDatabaseStateLoaded));
    }

    VHItemPtr folderOfType(qint64 type) { return ::folderOfType(*store.database, type); }

    // Saves straight through the database, not through the commands, so starting records add
    // nothing to the signals a test counts.
    VHItemPtr add(const QString &title)
    {
        VHItemPtr item = VHItem::itemWithTitle(title, VHItemTypeWebLogin);
        item->setParentItem(folderOfType(VHFolderTypeWebLogins));
        EXPECT_TRUE(store.database->saveItem(item));
        return item;
    }

    // The records of these uuids as a second store reads them from the files
    // (copies; none for a uuid it does not hold).
    QHash<QString, VHItemPtr> reread(const QStringList &uuids)
    {
        // Opened while the first store is still open. It dies at the end of this call, which is
        // why the records are handed out as copies.
        TestStore second(folder);
        second.database->setPassword(password);
        EXPECT_TRUE(second.waitForState(VHDatabaseStateLoaded));
        QHash<QString, VHItemPtr> read;
        // Declared after the store, so the lock is released before the store it locks is
        // destroyed.
        std::lock_guard locked(*second.database);
        // A uuid that is not found leaves no entry. Callers can therefore test absence with
        // contains() or size(), while value() would give them a null pointer.
        for (const QString &uuid : uuids) {
            if (const VHItemPtr item = second.database->itemWithUID(uuid))
                read.insert(uuid, item->copy());
        }
        return read;
    }

    // The order of these three members matters: they are initialised in declaration order, the
    // store needs the folder and the commands need the store's database. Destruction runs
    // backwards, so the commands go before the database they work on.
    QString folder;
    TestStore store;
    VHItemCommands commands;
};

} // namespace

TEST(ItemCommands, PlusFollowsTheFolderType)
{
    struct Case
    {
        qint64 folderType;
        VHItemCommands::AddPlan::Kind kind;
        qint64 type; // for Create
        bool nameInList;
    };
    // The type and nameInList of a row count only for Create. In the Choose and Nothing rows they
    // are fillers that are not compared.
    const Case cases[] = {
        {VHFolderTypeDocuments, VHItemCommands::AddPlan::Create, VHItemTypeFolder, true},
        {VHFolderTypePictures, VHItemCommands::AddPlan::Create, VHItemTypeImages, true},
        {VHFolderTypeNotes, VHItemCommands::AddPlan::Create, VHItemTypeNote, false},
        {VHFolderTypeWallet, VHItemCommands::AddPlan::Choose, 0, false},
        {VHFolderTypeTrash, VHItemCommands::AddPlan::Nothing, 0, false},
        {VHFolderTypeFavorites, VHItemCommands::AddPlan::Nothing, 0, false},
        {VHFolderTypeSearchResults, VHItemCommands::AddPlan::Nothing, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folderType);
        const VHItemCommands::AddPlan plan = VHItemCommands::planAdd(c.folderType);
        EXPECT_EQ(plan.kind, c.kind);
        if (c.kind == VHItemCommands::AddPlan::Create) {
            EXPECT_EQ(plan.type, c.type);
            EXPECT_FALSE(plan.title.isEmpty());
            EXPECT_EQ(plan.nameInList, c.nameInList);
        }
        if (c.kind == VHItemCommands::AddPlan::Choose) {
            // Compared with the descriptor table itself, so a new wallet type needs no change
            // here.
            EXPECT_EQ(plan.choices, VHItemDescriptor::itemDescriptorsForFolderType(c.folderType));
        }
    }
}

TEST(ItemCommands, ANewItemStaysUnsavedInItsFolderAndOnlyAWebLoginStartsWithAutoLogin)
{
    CommandStore s;
    const VHItemPtr logins = s.folderOfType(VHFolderTypeWebLogins);
    QSignalSpy created(&s.commands, &VHItemCommands::itemCreated);
    s.commands.createItem(logins->uuid(), VHItemTypeWebLogin, QStringLiteral("Web Login"));
    s.commands.createItem(s.folderOfType(VHFolderTypeNotes)->uuid(), VHItemTypeNote, QStringLiteral("Note"));
    ASSERT_TRUE(s.commands.waitIdle());
    // Must hold before the indexing below. The signals are expected in call order: the login
    // first, the note second.
    ASSERT_EQ(created.size(), 2);
    const auto login = created.at(0).at(0).value<VHItemPtr>();
    const auto note = created.at(1).at(0).value<VHItemPtr>();
    EXPECT_TRUE(login->isNewItem());
    // Compares pointers: the parent is the very folder object the store holds, not a copy of it.
    EXPECT_EQ(login->parentItem(), logins);
    EXPECT_EQ(login->title(), QStringLiteral("Web Login"));
    EXPECT_EQ(login->fields().value(QStringLiteral("autoLogin")), QJsonValue(true));
    EXPECT_TRUE(note->fields().isEmpty());
    // Nothing was written: the detail pane saves it, or drops it.
    EXPECT_FALSE(s.reread({login->uuid()}).contains(login->uuid()));
}

TEST(ItemCommands, ATitleIsWrittenAloneANamedFileFolderIsMadeAndWhatIsGoneIsReported)
{
    CommandStore s;
    VHItemPtr login = VHItem::itemWithTitle(QStringLiteral("Bank"), VHItemTypeWebLogin);
    login->setParentItem(s.folderOfType(VHFolderTypeWebLogins));
    // The password and the odd modification date are there to be found unchanged after the rename.
    // A save that rewrote the record or stamped it would alter one of them.
    login->setField(QStringLiteral("password"), QStringLiteral("hunter2"));
    login->setDateModified(1234);
    ASSERT_TRUE(s.store.database->saveItem(login));
    const VHItemPtr emptied = s.add(QStringLiteral("Shop"));
    const QString documents = s.folderOfType(VHFolderTypeDocuments)->uuid();
    const QString newUuid = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000ABCD");
    // Matches no record. It serves below both as an item to rename and as a folder to create in,
    // and both must fail.
    const QString nowhere = QStringLiteral("00000000-0000-0000-0000-000000000000");

    using Save = VHItemCommands::TitleSave;
    struct Case
    {
        Save save;
        bool ok;
    };
    // The third value of a save tells the two uses apart: false retitles an existing record, true
    // makes a record with the given uuid in the folder and of the type that follow.
    const Case cases[] = {
        {{login->uuid(), QStringLiteral("My Bank"), false, {}, 0}, true},
        // An empty title is a title like any other.
        {{emptied->uuid(), QString(), false, {}, 0}, true},
        {{newUuid, QStringLiteral("Taxes"), true, documents, VHItemTypeFolder}, true},
        {{nowhere, QStringLiteral("Ghost"), false, {}, 0}, false},
        {{QStringLiteral("0A1B2C3D-0000-4000-8000-00000000ABCE"), QStringLiteral("Lost"), true, nowhere,
          VHItemTypeFolder},
         false},
    };
    QSignalSpy saved(&s.commands, &VHItemCommands::titleSaved);
    // All five are issued before the wait, so this also checks that a failing save neither stops
    // the later ones nor changes the order of the reports.
    for (const Case &c : cases)
        s.commands.saveTitle(c.save);
    ASSERT_TRUE(s.commands.waitIdle());
    ASSERT_EQ(saved.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(saved.at(i).at(0).toString(), cases[i].save.uuid);
        EXPECT_EQ(saved.at(i).at(1).toBool(), cases[i].ok);
        // A failure says why.
        EXPECT_EQ(saved.at(i).at(2).toString().isEmpty(), cases[i].ok);
    }

    const QHash<QString, VHItemPtr> read = s.reread({login->uuid(), emptied->uuid(), newUuid, nowhere});
    // Four uuids are asked for and three come back: the failed rename must not have created a
    // record. The check also keeps the value() calls below from giving null.
    ASSERT_EQ(read.size(), 3);
    // Only the title changed.
    EXPECT_EQ(read.value(login->uuid())->title(), QStringLiteral("My Bank"));
    EXPECT_EQ(read.value(login->uuid())->fields().value(QStringLiteral("password")).toString(),
              QStringLiteral("hunter2"));
    EXPECT_EQ(read.value(login->uuid())->dateModified(), 1234);
    EXPECT_EQ(read.value(emptied->uuid())->title(), QString());
    const VHItemPtr folder = read.value(newUuid);
    EXPECT_EQ(folder->title(), QStringLiteral("Taxes"));
    EXPECT_EQ(folder->type(), VHItemTypeFolder);
    {
        // (The records read back lose their parent with the second store.)
        std::lock_guard locked(*s.store.database);
        // Looked up in the first store, which is still alive, under its lock. The enclosing block
        // releases that lock before the commands run again.
        const VHItemPtr stored = s.store.database->itemWithUID(newUuid);
        ASSERT_TRUE(stored && stored->parentItem());
        EXPECT_EQ(stored->parentItem()->uuid(), documents);
    }

    // A new item for a folder that is gone is reported too.
    QSignalSpy finished(&s.commands, &VHItemCommands::finished);
    // The spy was set up just above, so it counts this one failure and nothing from the saves
    // before.
    s.commands.createItem(nowhere, VHItemTypeWebLogin, QStringLiteral("Lost"));
    ASSERT_TRUE(s.commands.waitIdle());
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_FALSE(finished.at(0).at(1).toString().isEmpty());
}

TEST(ItemCommands, TrashRestoreAndEmptyTrashReachTheFiles)
{
    CommandStore s;
    const VHItemPtr a = s.add(QStringLiteral("A"));
    const VHItemPtr b = s.add(QStringLiteral("B"));
    const VHItemPtr c = s.add(QStringLiteral("C"));
    QSignalSpy finished(&s.commands, &VHItemCommands::finished);

    const QStringList all = {a->uuid(), b->uuid(), c->uuid()};
    {
        VHManualClock clock;
        // The 999 milliseconds show that the stamp is cut, not rounded: dividing by 1000 gives the
        // offset plus 700000000 seconds, and taking off the offset leaves 700000000. Rounding
        // would give 700000001.
        clock.setMSecsSinceEpoch((VHReferenceDateOffset + 700000000) * 1000 + 999);
        s.commands.moveToTrash(all);
        // Waits inside the block, so the command has run before the manual clock goes out of
        // scope.
        ASSERT_TRUE(s.commands.waitIdle());
    }
    QHash<QString, VHItemPtr> read = s.reread(all);
    ASSERT_EQ(read.size(), 3);
    for (const VHItemPtr &item : std::as_const(read)) {
        // One stamp for all, whole seconds since the reference date.
        EXPECT_EQ(item->dateTrashed(), 700000000) << item->title().toStdString();
    }

    // Leaves A and C in the Trash, so emptying it has to tell them from B.
    s.commands.restore({b->uuid()});
    ASSERT_TRUE(s.commands.waitIdle());
    // The Trash is emptied by the sidebar's command, whichever menu asked.
    VHFolderCommands folders(*s.store.database);
    QList<VHFolderCommands::Result> emptied;
    QObject::connect(&folders, &VHFolderCommands::finished, &folders,
        [&](const VHFolderCommands::Result &result) { emptied.append(result); });
    folders.emptyTrash();
    ASSERT_TRUE(folders.waitIdle());
    // Two results, from the move and the restore. Emptying the Trash reports through the folder
    // commands' own signal and is not counted here.
    ASSERT_EQ(finished.size(), 2);
    for (const QList<QVariant> &result : finished)
        EXPECT_TRUE(result.at(0).toBool()) << result.at(1).toString().toStdString();
    ASSERT_EQ(emptied.size(), 1);
    EXPECT_TRUE(emptied.at(0).ok) << emptied.at(0).message.toStdString();
    EXPECT_TRUE(emptied.at(0).changed);
    read = s.reread(all);
    EXPECT_FALSE(read.contains(a->uuid()));
    EXPECT_FALSE(read.contains(c->uuid()));
    const VHItemPtr restored = read.value(b->uuid());
    ASSERT_TRUE(restored);
    // Zero is the stamp of a record that is not in the Trash, so restoring has to clear the old
    // value in the file as well.
    EXPECT_EQ(restored->dateTrashed(), 0);
    // The folders themselves are never trashed by the item commands.
    const VHItemPtr logins = s.folderOfType(VHFolderTypeWebLogins);
    s.commands.moveToTrash({logins->uuid()});
    ASSERT_TRUE(s.commands.waitIdle());
    // Checks the stored stamp only, not what the command reported.
    EXPECT_EQ(s.reread({logins->uuid()}).value(logins->uuid())->dateTrashed(), 0);
}
