// Saving, deleting and moving records: where the files go, what memory says
// afterwards, and that a failed write is reported as one.
#include "support/StoreTestSupport.h"
#include "FolderOfType.h"
#include "VHConfigFile.h"
#include "VHPackagePaths.h"
#include "VHTypes.h"
#include "VHUtils.h"
#include "VHWriteGroup.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QThread>

#include <gtest/gtest.h>
#include <cerrno>
#include <sys/resource.h>

namespace {

// The fixture creates its database with this password, so a second store opened on the same folder
// must be given the same string to unlock it.
const QString password = QStringLiteral("pw for saving");

// Gives each test a newly created, unlocked database in a fresh folder. The three cached items are
// the records the store itself holds, so a test can watch their child lists and titles to see what
// a save, a move or a pass did to memory.
class Saving : public ::testing::Test
{
protected:
    // The order matters: the package must exist before its paths and folders can be looked up. A
    // fatal assertion here makes GoogleTest skip the test body, so the tests can use the fields
    // without checking them.
    void SetUp() override
    {
        folder = freshFolder(QStringLiteral("saving"));
        store = std::make_unique<TestStore>(folder);
        VHError error;
        ASSERT_TRUE(store->database->setupDefaultDatabaseWithPassword(password, &error));
        package = store->package();
        defaultFolder = VHPackagePaths::defaultFolder(package);
        logins = folderOfType(*store->database, VHFolderTypeWebLogins);
        trash = folderOfType(*store->database, VHFolderTypeTrash);
        pictures = folderOfType(*store->database, VHFolderTypePictures);
    }

    // Builds an unsaved record that knows its parent. Nothing reaches the disk until the test
    // saves it, and after a failed save the parent's child list is expected not to hold it.
    VHItemPtr child(const VHItemPtr &parent, qint64 type, const QString &title)
    {
        VHItemPtr item = VHItem::itemWithTitle(title, type);
        item->setParentItem(parent);
        return item;
    }

    // Paths are given relative to the default folder. A top-level record is `<uuid>.item`, and one
    // inside a folder is `<folder uuid>/<uuid>.item`.
    QString file(const QString &relative) const { return defaultFolder + u'/' + relative; }

    // Every file of the package with its bytes.
    QMap<QString, QByteArray> packageFiles() const
    {
        QMap<QString, QByteArray> files;
        // Hidden files are included so that a temp file with a leading dot shows up too.
        // Directories are not listed, so an empty folder that comes or goes makes no difference to
        // a comparison.
        QDirIterator it(package, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            // The key is the full path, so comparing two of these maps finds added, removed and
            // altered files alike. A file that cannot be opened is recorded as "?", which keeps it
            // distinct from an empty one.
            files.insert(file.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
        }
        return files;
    }

    // `folder` is the directory that holds the package, `package` is the database itself, and
    // `defaultFolder` is where the records lie inside it. Further stores are opened on `folder`.
    QString folder, package, defaultFolder;
    std::unique_ptr<TestStore> store;
    VHItemPtr logins, trash, pictures;
};

} // namespace

TEST_F(Saving, NewDatabaseHoldsTheNineFoldersAndAVersionOneConfig)
{
    QFile config(VHPackagePaths::configFile(package));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const auto configuration = VHConfigFile::decode(config.readAll());
    ASSERT_TRUE(configuration);
    EXPECT_TRUE(VHConfigFile::isComplete(*configuration));
    EXPECT_EQ(configuration->value(QStringLiteral("databaseVersion")).toInt(), 1);

    // Each pair is a folder type and its sort index, in the order the database must list them. For
    // instance, folders[3] must have type 2 and sort index 3.
    const QList<QPair<qint64, qint64>> expected = {{502, 0}, {1, 1}, {3, 2}, {2, 3}, {9, 4},
                                                   {4, 5},   {5, 6}, {8, 7}, {501, 8}};
    std::lock_guard locked(*store->database);
    const VHItemList folders = store->database->folderItems();
    // This has to be fatal, because the loop below indexes `expected` with the same counter and a
    // longer list would run past its end.
    ASSERT_EQ(folders.size(), 9);
    for (int i = 0; i < folders.size(); ++i) {
        EXPECT_EQ(folders[i]->type(), expected[i].first);
        EXPECT_EQ(folders[i]->sortIndex(), expected[i].second);
        // A folder takes up two entries on disk: an encrypted record of its own and a directory of
        // the same name for its children. Both must exist from the start, even while the folder is
        // empty.
        EXPECT_TRUE(QFileInfo(file(folders[i]->uuid() + QStringLiteral(".item"))).isFile());
        EXPECT_TRUE(QFileInfo(file(folders[i]->uuid())).isDir());
    }
    EXPECT_EQ(store->database->state(), VHDatabaseStateLoaded);
}

TEST_F(Saving, CreationRefusesAnExistingPackageAndReplacesOnlyWhenAsked)
{
    // The bytes are taken before the refused attempt, so the comparison further down shows that
    // the refusal left the existing config untouched.
    const QByteArray config = [&] {
        QFile f(VHPackagePaths::configFile(package));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    TestStore other(folder);
    VHError error;
    EXPECT_FALSE(other.database->setupDefaultDatabaseWithPassword(QStringLiteral("other"), &error));
    EXPECT_EQ(error.code, VHDatabase::AlreadyExists);
    QFile f(VHPackagePaths::configFile(package));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), config);
    // A refused creation must not leave the second store looking as if it had opened the database.
    EXPECT_NE(other.database->state(), VHDatabaseStateLoaded);

    // A replacement that fails half way (no room for the new config) puts the
    // old package back, every file as it was, and leaves nothing beside it.
    const QMap<QString, QByteArray> before = packageFiles();
    // Nine folder records and the config make at least ten files. Without this check, two empty
    // maps would compare as equal and prove nothing.
    ASSERT_GT(before.size(), 9);
    {
        // The limit applies to the whole process: a write that would take a file past 16 bytes
        // fails. It is confined to this block because the replacement further down needs to write
        // normally.
        ScopedLimit noRoom(RLIMIT_FSIZE, 16);
        EXPECT_FALSE(other.database->setupDefaultDatabaseWithPassword(QStringLiteral("other"), &error,
                                                                      VHDatabase::Creation::ReplaceExisting));
    }
    EXPECT_EQ(packageFiles(), before);
    // The listing includes hidden entries, so an old package set aside under another name, or a
    // half-built new one, would be caught here.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("Kelva.klvdb")}));

    ASSERT_TRUE(other.database->setupDefaultDatabaseWithPassword(QStringLiteral("other"), &error,
                                                                 VHDatabase::Creation::ReplaceExisting));
    EXPECT_TRUE(VHConfigFile::checkDatabaseAtURL(package));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("Kelva.klvdb")}));
    // A third store has nothing in memory, so it can reach the loaded state only if the files on
    // disk really open with the new password.
    TestStore reader(folder);
    reader.database->setPassword(QStringLiteral("other"));
    EXPECT_TRUE(reader.waitForState(VHDatabaseStateLoaded));
}

TEST_F(Saving, RecordsLandWhereThePathRuleSays)
{
    VHItemPtr login = child(logins, VHItemTypeWebLogin, QStringLiteral("login"));
    VHItemPtr album = child(pictures, VHItemTypeImages, QStringLiteral("album"));
    VHItemPtr photo = VHItem::itemWithTitle(QStringLiteral("photo"));
    photo->setParentItem(album);
    VHError error;
    // The album and its photo go into one call, with the parent ahead of its child. The photo's
    // file lies inside the album's directory, which did not exist before this save.
    ASSERT_TRUE(store->database->saveItems({login, album, photo}, &error)) << error.toString().toStdString();
    // The login is saved a second time on purpose. The count of 1 below shows that a repeated save
    // does not enter the record in its parent's list again.
    ASSERT_TRUE(store->database->saveItem(login, &error));

    const QString l = logins->uuid(), p = pictures->uuid();
    EXPECT_TRUE(QFileInfo(file(l + u'/' + login->uuid() + QStringLiteral(".item"))).isFile());
    // A login gets just its record file, while the album, which can hold attachments, also gets a
    // directory. The two checks here pin down that difference.
    EXPECT_FALSE(QFileInfo::exists(file(l + u'/' + login->uuid())));
    EXPECT_TRUE(QFileInfo(file(p + u'/' + album->uuid())).isDir());
    const QString photoFile = file(p + u'/' + album->uuid() + u'/' + photo->uuid() + QStringLiteral(".item"));
    EXPECT_TRUE(QFileInfo(photoFile).isFile());
    // Decrypting the file and comparing the uuid shows that the right record was written, where a
    // check of the path alone would accept any content.
    const auto read = VHItem::fromJSON(decryptedFile(package, password, photoFile));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->uuid(), photo->uuid());

    std::lock_guard locked(*store->database);
    EXPECT_EQ(logins->childItems().count(login), 1);
    EXPECT_EQ(store->database->itemWithUID(login->uuid()), login);
    // An attachment counts as existing but is not found by uuid, unlike the login above. Code that
    // looks up a photo must therefore not rely on itemWithUID.
    EXPECT_EQ(store->database->itemWithUID(photo->uuid()), nullptr);
    EXPECT_TRUE(store->database->IsItemExists(photo));
}

TEST_F(Saving, AFailedWriteIsReportedAndLeavesMemoryAlone)
{
    VHItemPtr bad = child(logins, VHItemTypeWebLogin, QStringLiteral("bad"));
    // The uuid becomes part of a file path. Below the logins folder, this one would climb two
    // levels and name `escape.item` in the directory above the default folder, so it must be
    // refused before anything is written.
    bad->setUuid(QStringLiteral("../../escape"));
    VHError error;
    EXPECT_FALSE(store->database->saveItem(bad, &error));
    EXPECT_EQ(error.code, VHDatabase::InvalidIdentifier);
    // A parent with an empty uuid does not make its child a top-level record.
    const VHItemPtr noUuid = VHItem::itemWithTitle(QStringLiteral("no uuid"), VHFolderTypeOther);
    noUuid->setUuid(QStringLiteral(""));
    VHItemPtr orphan = child(noUuid, VHItemTypeWebLogin, QStringLiteral("orphan"));
    EXPECT_FALSE(store->database->saveItem(orphan, &error));
    EXPECT_EQ(error.code, VHDatabase::InvalidIdentifier);
    // If the empty parent uuid were taken as "no parent", the orphan's file would land directly in
    // the default folder, which is the path tested here.
    EXPECT_FALSE(QFileInfo::exists(file(orphan->uuid() + QStringLiteral(".item"))));

    VHItemPtr item = child(logins, VHItemTypeWebLogin, QStringLiteral("no room"));
    {
        // Here the identifier is valid and the write itself fails, since the encrypted record does
        // not fit into 16 bytes. This takes the failure past the identifier check and into the
        // file handling.
        ScopedLimit noRoom(RLIMIT_FSIZE, 16);
        EXPECT_FALSE(store->database->saveItem(item, &error));
    }
    EXPECT_FALSE(QFileInfo::exists(file(logins->uuid() + u'/' + item->uuid() + QStringLiteral(".item"))));
    {
        std::lock_guard locked(*store->database);
        // Memory must change only after the write has succeeded. Otherwise the program would show
        // a record that is gone at the next start.
        EXPECT_FALSE(store->database->IsItemExists(item));
        EXPECT_FALSE(logins->childItems().contains(item));
    }

    // A writer never lays down a package that is gone.
    ASSERT_TRUE(QDir(package).removeRecursively());
    VHItemPtr late = child(logins, VHItemTypeWebLogin, QStringLiteral("late"));
    EXPECT_FALSE(store->database->saveItem(late, &error));
    // The login above needs its parent's directory, but a folder is a top-level record and goes
    // straight into the default folder. Both are tried because a save that creates missing
    // directories on its way could bring back the package by either route.
    VHItemPtr lateFolder = VHItem::itemWithTitle(QStringLiteral("folder"), VHFolderTypeOther);
    EXPECT_FALSE(store->database->saveItem(lateFolder, &error));
    EXPECT_FALSE(QFileInfo::exists(package));
}

TEST_F(Saving, DeletingAFolderRemovesItsFilesAndRecords)
{
    VHItemPtr login = child(logins, VHItemTypeWebLogin, QStringLiteral("login"));
    VHError error;
    ASSERT_TRUE(store->database->saveItem(login, &error));
    ASSERT_TRUE(store->database->deleteItem(logins, &error)) << error.toString().toStdString();
    EXPECT_FALSE(QFileInfo::exists(file(logins->uuid())));
    EXPECT_FALSE(QFileInfo::exists(file(logins->uuid() + QStringLiteral(".item"))));
    // No entry with "removing" in its name may stay behind in the default folder, hidden or not,
    // once the deletion has reported success.
    EXPECT_TRUE(QDir(defaultFolder).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)
                    .filter(QStringLiteral("removing"))
                    .isEmpty());
    std::lock_guard locked(*store->database);
    EXPECT_FALSE(store->database->IsItemExists(logins));
    EXPECT_FALSE(store->database->IsItemExists(login));
    // The test still holds the login after its folder has been deleted. The link to the parent
    // must be cleared, so that the record no longer points into a tree it has left.
    EXPECT_EQ(login->parentItem(), nullptr);
    // Nine default folders less the deleted one.
    EXPECT_EQ(store->database->folderItems().size(), 8);
}

TEST_F(Saving, MovingCarriesAttachmentsAndRefusesToOverwrite)
{
    VHItemPtr album = child(pictures, VHItemTypeImages, QStringLiteral("album"));
    VHItemPtr photo = VHItem::itemWithTitle(QStringLiteral("photo"));
    photo->setParentItem(album);
    VHError error;
    ASSERT_TRUE(store->database->saveItems({album, photo}, &error));
    // Only the album is named in the call. The photo has to come along because its file lies in
    // the album's directory, and that directory must move together with the album's record file.
    ASSERT_TRUE(store->database->moveItems({album}, trash, &error)) << error.toString().toStdString();
    const QString moved = file(trash->uuid() + u'/' + album->uuid());
    EXPECT_TRUE(QFileInfo(moved + QStringLiteral(".item")).isFile());
    EXPECT_TRUE(QFileInfo(moved + u'/' + photo->uuid() + QStringLiteral(".item")).isFile());
    EXPECT_FALSE(QFileInfo::exists(file(pictures->uuid() + u'/' + album->uuid())));
    {
        std::lock_guard locked(*store->database);
        // Both ends of the link are checked: the album's parent, the new parent's list and the old
        // parent's list have to agree after the move.
        EXPECT_EQ(album->parentItem(), trash);
        EXPECT_TRUE(trash->childItems().contains(album));
        EXPECT_FALSE(pictures->childItems().contains(album));
    }

    // Something already at the target: nothing moves.
    VHItemPtr other = child(pictures, VHItemTypeWebLogin, QStringLiteral("other"));
    ASSERT_TRUE(store->database->saveItem(other, &error));
    // The blocking file is created directly on disk and has no record in memory, so the move has
    // to look at the target path itself to notice it.
    QFile blocker(file(trash->uuid() + u'/' + other->uuid() + QStringLiteral(".item")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(store->database->moveItems({other}, trash, &error));
    EXPECT_TRUE(QFileInfo(file(pictures->uuid() + u'/' + other->uuid() + QStringLiteral(".item"))).isFile());
    std::lock_guard locked(*store->database);
    // A refused move must leave the record with its old parent in memory as well, or the next save
    // would write to a different path from the file on disk.
    EXPECT_EQ(other->parentItem(), pictures);
}

TEST_F(Saving, DeletingItemsAttachmentsAndTheTrash)
{
    VHItemPtr album = child(pictures, VHItemTypeImages, QStringLiteral("album"));
    VHItemPtr photo = VHItem::itemWithTitle(QStringLiteral("photo"));
    photo->setParentItem(album);
    VHItemPtr trashed = child(logins, VHItemTypeWebLogin, QStringLiteral("trashed"));
    // The record is marked by a date and stays in the logins folder. It must still be listed by
    // trashedItems() and removed by deleteTrashedItems(), so being trashed does not depend on
    // lying in the trash folder.
    trashed->setDateTrashed(VHItem::now());
    VHItemPtr plain = child(logins, VHItemTypeWebLogin, QStringLiteral("plain"));
    VHItemPtr copiedOne = child(logins, VHItemTypeWebLogin, QStringLiteral("deleted through a copy"));
    VHItemPtr copiedMany = child(logins, VHItemTypeWebLogin, QStringLiteral("deleted through a copy too"));
    VHError error;
    ASSERT_TRUE(store->database->saveItems({album, photo, trashed, plain, copiedOne, copiedMany}, &error));
    // A copy of a record (as a pane holds one) deletes the record itself.
    ASSERT_TRUE(store->database->deleteItem(copiedOne->copy(), &error));
    ASSERT_TRUE(store->database->deleteItems({copiedMany->copy()}, &error));
    {
        std::lock_guard locked(*store->database);
        // A copy is a different object with the same uuid, so the deletion has to find the stored
        // record by uuid. Comparing pointers would leave the original in memory and in its
        // parent's list.
        for (const VHItemPtr &gone : {copiedOne, copiedMany}) {
            EXPECT_FALSE(QFileInfo::exists(file(logins->uuid() + u'/' + gone->uuid() + QStringLiteral(".item"))));
            EXPECT_EQ(store->database->itemWithUID(gone->uuid()), nullptr);
            EXPECT_FALSE(logins->childItems().contains(gone));
        }
    }
    // The attachment's record and its body share this stem and differ in the suffix, `.item` and
    // `.data`.
    const QString photoBase = file(pictures->uuid() + u'/' + album->uuid() + u'/' + photo->uuid());
    // An empty file is enough here, because the test looks only at whether the body is removed
    // together with the record.
    QFile body(photoBase + QStringLiteral(".data"));
    ASSERT_TRUE(body.open(QIODevice::WriteOnly));
    body.close();

    ASSERT_TRUE(store->database->deleteItemsWithData({photo}, &error));
    EXPECT_FALSE(QFileInfo::exists(photoBase + QStringLiteral(".data")));
    EXPECT_FALSE(QFileInfo::exists(photoBase + QStringLiteral(".item")));

    {
        std::lock_guard locked(*store->database);
        EXPECT_EQ(store->database->trashedItems(), VHItemList({trashed}));
    }
    ASSERT_TRUE(store->database->deleteTrashedItems(&error));
    EXPECT_FALSE(QFileInfo::exists(file(logins->uuid() + u'/' + trashed->uuid() + QStringLiteral(".item"))));
    ASSERT_TRUE(store->database->deleteItems({album}, &error));
    // The album's directory must go as well as its record. The photo was deleted earlier, so this
    // covers an album that has no attachments left.
    EXPECT_FALSE(QFileInfo::exists(file(pictures->uuid() + u'/' + album->uuid())));
    std::lock_guard locked(*store->database);
    EXPECT_FALSE(store->database->IsItemExists(photo));
    EXPECT_FALSE(store->database->IsItemExists(trashed));
    // The plain login shares its folder with the trashed one and has no trash date, so it shows
    // that emptying the trash does not take its neighbours.
    EXPECT_TRUE(store->database->IsItemExists(plain));
    EXPECT_TRUE(store->database->trashedItems().isEmpty());
}

TEST_F(Saving, PasswordChangeChecksTheOldOneAndKeepsItOnFailure)
{
    const QByteArray config = [&] {
        QFile f(VHPackagePaths::configFile(package));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    VHError error;
    // The old password is checked first. A wrong one must be reported as such, with the config
    // left alone.
    EXPECT_FALSE(store->database->changePassword(QStringLiteral("wrong"), QStringLiteral("new"), &error));
    EXPECT_EQ(error.code, VHDatabase::WrongPassword);
    {
        ScopedLimit noRoom(RLIMIT_FSIZE, 16);
        // This time the old password is right, so the change gets as far as writing the config and
        // fails there. The byte comparison below covers both failed attempts.
        EXPECT_FALSE(store->database->changePassword(password, QStringLiteral("new"), &error));
    }
    QFile f(VHPackagePaths::configFile(package));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), config);
    // The store must go on accepting the old password after the failed write. If memory had
    // already switched, it would disagree with the config on disk.
    EXPECT_TRUE(store->database->validatePassword(password));

    ASSERT_TRUE(store->database->changePassword(password, QStringLiteral("new"), &error));
    EXPECT_TRUE(store->database->validatePassword(QStringLiteral("new")));
    TestStore reader(folder);
    reader.database->setPassword(QStringLiteral("new"));
    EXPECT_TRUE(reader.waitForState(VHDatabaseStateLoaded));
}

TEST_F(Saving, NothingIsWrittenWithOurKeyIntoADatabaseThatAnotherProgramReplaced)
{
    // The peer is a second store on the same package and plays the part of the other program. It
    // has its own lock, so it can work while this test holds ours.
    TestStore peer(folder);
    peer.database->setPassword(password);
    ASSERT_TRUE(peer.waitForState(VHDatabaseStateLoaded));
    VHError error;
    {
        // Holding our lock keeps our passes from noticing the peer's changes.
        std::lock_guard locked(*store->database);
        // A password changed elsewhere keeps the master key: saving goes on.
        ASSERT_TRUE(peer.database->changePassword(password, QStringLiteral("changed"), &error));
        EXPECT_TRUE(store->database->saveItem(child(logins, VHItemTypeWebLogin, QStringLiteral("kept")), &error))
            << error.toString().toStdString();

        ASSERT_TRUE(peer.database->setupDefaultDatabaseWithPassword(QStringLiteral("another"), &error,
                                                                    VHDatabase::Creation::ReplaceExisting));
        // Taken after the replacement, so these are the new database's files. Both refused calls
        // below must leave them byte for byte as they are.
        const QMap<QString, QByteArray> replaced = packageFiles();
        EXPECT_FALSE(store->database->saveItem(child(logins, VHItemTypeWebLogin, QStringLiteral("lost")), &error));
        EXPECT_EQ(error.code, VHDatabase::DatabaseReplaced);
        EXPECT_FALSE(store->database->changePassword(password, QStringLiteral("mine"), &error));
        // The given password no longer opens this config either, yet the error must name the
        // replacement and not a wrong password. Writing our config here would cut the new database
        // off from its own key.
        EXPECT_EQ(error.code, VHDatabase::DatabaseReplaced);
        EXPECT_EQ(packageFiles(), replaced);
    }
    // Once our pass has read the new config, our key is still not its key.
    ASSERT_TRUE(store->waitForState(VHDatabaseStateLocked));
    // The same save is tried again because the situation differs: before, the store had not yet
    // seen the new config, and now it has read it and locked itself. Neither state may let the
    // write through.
    const QMap<QString, QByteArray> replaced = packageFiles();
    EXPECT_FALSE(store->database->saveItem(child(logins, VHItemTypeWebLogin, QStringLiteral("lost")), &error));
    EXPECT_EQ(error.code, VHDatabase::DatabaseReplaced);
    EXPECT_EQ(packageFiles(), replaced);

    // Unlocked with the new database's password, saving works again.
    store->database->setPassword(QStringLiteral("another"));
    ASSERT_TRUE(store->waitForState(VHDatabaseStateLoaded));
    // The folder has to be fetched again. `logins` belongs to the replaced database, and its uuid
    // has no place in the new one.
    VHItemPtr firstFolder;
    {
        std::lock_guard locked(*store->database);
        firstFolder = store->database->folderItems().first();
    }
    EXPECT_TRUE(store->database->saveItem(child(firstFolder, VHItemTypeWebLogin, QStringLiteral("new")), &error))
        << error.toString().toStdString();
}

TEST_F(Saving, OwnSavesDoNotComeBackButThePeerSeesThem)
{
    TestStore peer(folder);
    peer.database->setPassword(password);
    ASSERT_TRUE(peer.waitForState(VHDatabaseStateLoaded));
    // Passes from the initial load have to finish before the recorders are cleared, or they would
    // be counted as reactions to the save below.
    ASSERT_TRUE(store->waitSettled());
    store->recorder->clear();
    peer.recorder->clear();

    VHItemPtr login = child(logins, VHItemTypeWebLogin, QStringLiteral("seen by the peer"));
    VHError error;
    ASSERT_TRUE(store->database->saveItem(login, &error));
    // Waits for exactly one update and for the peer to be idle, so the lookup that follows does
    // not run in the middle of a pass.
    ASSERT_TRUE(waitFor([&] { return peer.recorder->updates() == 1 && !peer.database->busy(); }));
    {
        std::lock_guard locked(*peer.database);
        const VHItemPtr seen = peer.database->itemWithUID(login->uuid());
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->title(), QStringLiteral("seen by the peer"));
    }
    // That nothing happens cannot be waited for, so the test allows 300 ms for an unwanted pass to
    // show itself. A save that was mistaken for a foreign change would raise the run count above
    // 0.
    QThread::msleep(300);
    EXPECT_EQ(store->recorder->runs(), 0);

    // The peer's change reaches this store through a pass that refreshes the
    // record it already holds.
    VHItemPtr peerCopy;
    {
        std::lock_guard locked(*peer.database);
        // Editing a copy keeps the peer's own record unchanged until the save, as a view would do.
        peerCopy = peer.database->itemWithUID(login->uuid())->copy();
    }
    peerCopy->setTitle(QStringLiteral("renamed by the peer"));
    ASSERT_TRUE(peer.database->saveItem(peerCopy, &error));
    // The test polls the pointer it has held since before the change. It sees the new title only
    // if the pass updates that object in place, because a replacement object would leave this one
    // with the old title.
    ASSERT_TRUE(waitFor([&] { return login->title() == QStringLiteral("renamed by the peer"); }));
    ASSERT_TRUE(store->waitIdle());
    std::lock_guard locked(*store->database);
    EXPECT_EQ(store->database->itemWithUID(login->uuid()), login);
    EXPECT_EQ(logins->childItems().count(login), 1);
}

TEST_F(Saving, SnapshotsAreIndependentCopiesAndSavingACopyUpdatesTheRecord)
{
    VHItemPtr login = child(logins, VHItemTypeWebLogin, QStringLiteral("original"));
    VHError error;
    ASSERT_TRUE(store->database->saveItem(login, &error));
    const VHItemList folders = store->database->snapshot();
    ASSERT_EQ(folders.size(), 9);
    // The search goes by uuid because the snapshot holds copies, and their pointers never equal
    // those of the live folders.
    const auto copiedLogins = std::find_if(folders.cbegin(), folders.cend(),
                                           [&](const VHItemPtr &f) { return f->uuid() == logins->uuid(); });
    ASSERT_NE(copiedLogins, folders.cend());
    ASSERT_EQ((*copiedLogins)->childItems().size(), 1);
    const VHItemPtr copy = (*copiedLogins)->childItems().first();
    EXPECT_NE(copy, login);
    // The copied record must point to the copied folder and not to the live one, so that walking
    // up from a snapshot stays inside the snapshot.
    EXPECT_EQ(copy->parentItem(), *copiedLogins);

    copy->setTitle(QStringLiteral("edited in a view"));
    EXPECT_EQ(login->title(), QStringLiteral("original"));
    ASSERT_TRUE(store->database->saveItem(copy, &error));
    std::lock_guard locked(*store->database);
    EXPECT_EQ(login->title(), QStringLiteral("edited in a view"));
    // The new title is carried over into the live record, and the copy itself does not take its
    // place. Pointers held elsewhere therefore stay valid, and the folder still has one child.
    EXPECT_EQ(store->database->itemWithUID(login->uuid()), login);
    EXPECT_EQ(logins->childItems().size(), 1);
}

TEST_F(Saving, ManyRecordsAreWrittenTogetherEachWholeAndFailuresAreReported)
{
    // A folder whose own folder went missing (another program, say): the first
    // save into it makes it again.
    VHItemPtr other = VHItem::itemWithTitle(QStringLiteral("Other 2"), VHFolderTypeOther, 20);
    VHError error;
    ASSERT_TRUE(store->database->saveItem(other, &error));
    // The folder's record file stays and only its directory goes. This differs from a missing
    // package, which a save must not create again.
    ASSERT_TRUE(QDir(file(other->uuid())).removeRecursively());

    VHItemList batch;
    // Every fourth record (0, 4, ... 36) goes into `other`, which makes 10, and the remaining 30
    // go into `logins`. These are the counts checked further down.
    for (int i = 0; i < 40; ++i)
        batch.append(child(i % 4 ? logins : other, VHItemTypeWebLogin, QStringLiteral("login %1").arg(i)));
    VHItemPtr bad = child(logins, VHItemTypeWebLogin, QStringLiteral("bad"));
    bad->setUuid(QStringLiteral("../../escape"));
    // The bad record is put in the middle, at index 7, so that good records lie before and after
    // it. The loop below then shows that one failure does not stop those that follow.
    batch.insert(7, bad);
    EXPECT_FALSE(store->database->saveItems(batch, &error));
    EXPECT_EQ(error.code, VHDatabase::InvalidIdentifier);
    // It is taken out again so that the later loops check just the valid records and the second
    // group save can succeed.
    batch.removeAll(bad);

    // Every other record is in memory once, and on disk where the rule says.
    {
        std::lock_guard locked(*store->database);
        for (const VHItemPtr &item : std::as_const(batch)) {
            EXPECT_TRUE(store->database->IsItemExists(item)) << item->title().toStdString();
            EXPECT_EQ(item->parentItem()->childItems().count(item), 1);
            EXPECT_TRUE(QFileInfo(file(item->parentItem()->uuid() + u'/' + item->uuid() + QStringLiteral(".item")))
                            .isFile());
        }
        EXPECT_FALSE(store->database->IsItemExists(bad));
    }
    // Saved again as a group: records are updated in place, not entered twice.
    for (const VHItemPtr &item : std::as_const(batch))
        item->setTitle(item->title() + QStringLiteral(" edited"));
    ASSERT_TRUE(store->database->saveItems(batch, &error)) << error.toString().toStdString();
    {
        std::lock_guard locked(*store->database);
        // Had the second save entered the records anew, the counts would be 60 and 20.
        EXPECT_EQ(logins->childItems().size(), 30);
        EXPECT_EQ(other->childItems().size(), 10);
    }
    // No temp file is left behind, and another store reads every record.
    for (const QString &path : packageFiles().keys())
        EXPECT_FALSE(QFileInfo(path).fileName().startsWith(u'.')) << path.toStdString();
    // Reading with a separate store proves that each file is whole and can be decrypted, and that
    // the edited titles reached the disk and not just this store's memory.
    TestStore reader(folder);
    reader.database->setPassword(password);
    ASSERT_TRUE(reader.waitForState(VHDatabaseStateLoaded));
    std::lock_guard locked(*reader.database);
    for (const VHItemPtr &item : std::as_const(batch)) {
        const VHItemPtr read = reader.database->itemWithUID(item->uuid());
        ASSERT_TRUE(read) << item->title().toStdString();
        EXPECT_EQ(read->title(), item->title());
    }
}

// Covers the write group directly, without the database. Contents are staged first, their data is
// synced, then each file is renamed into place and the folders are synced. Syncing before the
// rename keeps a crash from leaving the final name on incomplete data.
TEST_F(Saving, AGroupOfWritesReplacesOnlyWhatItRenamed)
{
    const QString a = file(QStringLiteral("a.bin")), b = file(QStringLiteral("b.bin"));
    {
        QFile old(b);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    {
        VHWriteGroup group;
        int code = 0;
        // stage() returns a handle for the later rename, or a negative number with the errno value
        // in `code`. Until the rename, the target name keeps its old content.
        const qsizetype first = group.stage(a, "new a", &code);
        const qsizetype second = group.stage(b, "new b", &code);
        ASSERT_GE(first, 0);
        ASSERT_GE(second, 0);
        // The directory `missing` does not exist, and stage() reports that instead of creating it.
        // The failure must not disturb the two files already staged in the same group.
        EXPECT_LT(group.stage(file(QStringLiteral("missing/c.bin")), "c", &code), 0);
        EXPECT_EQ(code, ENOENT);
        group.syncData();
        ASSERT_TRUE(group.rename(first, &code));
        ASSERT_TRUE(group.syncFolders(&code));
        // The group ends before `second` is renamed: the old file stays whole.
    }
    QFile readA(a), readB(b);
    ASSERT_TRUE(readA.open(QIODevice::ReadOnly));
    ASSERT_TRUE(readB.open(QIODevice::ReadOnly));
    EXPECT_EQ(readA.readAll(), "new a");
    // `second` was staged and synced but not renamed, so its new content must not be visible under
    // the final name.
    EXPECT_EQ(readB.readAll(), "old");
    // The destructor has to clear away what was staged and not renamed. A leftover temp file would
    // show up here by its leading dot.
    for (const QString &path : packageFiles().keys())
        EXPECT_FALSE(QFileInfo(path).fileName().startsWith(u'.')) << path.toStdString();
}
