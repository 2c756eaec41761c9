/*
 * Moves a store's package between its local place and a chosen folder, then checks that the files
 * on disk, the store's settings and the loaded items agree. The fixture sets up a loaded store
 * with one note and records a digest of each file; later digests are compared with that record, so
 * a lost, changed or extra file shows as a difference. Faults come in through the mover's
 * beforeStep option or a file size limit, and one test lets a peer write while the package moves.
 * The mover changes the database object the fixture holds, so tests wait for the loaded state
 * again before they look up items.
 */
#include "support/PeerWriter.h"
#include "support/StoreTestSupport.h"
#include "FolderOfType.h"
#include "VHFileCoordinator.h"
#include "VHPackagePaths.h"
#include "VHStorageMover.h"
#include "VHStoreLocations.h"
#include "VHTypes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

const QString password = QStringLiteral("pw for moves");

// Every file below `package` with a digest of its bytes, by relative path.
QMap<QString, QString> contents(const QString &package)
{
    QMap<QString, QString> files;
    // Hidden files are included, so a temporary file left inside the package makes the comparison
    // fail. Directories are not listed, so an empty one goes unnoticed.
    QDirIterator it(package, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        // The key drops the package's own path: "/a/pkg/default/x.item" in "/a/pkg" becomes
        // "/default/x.item". That lets the same package compare equal at two different places.
        files.insert(path.mid(package.size()),
                     QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex()));
    }
    return files;
}

// Looks at the folder itself and not below it. The tests use it to see that a move leaves no
// dot-named work entry beside a package.
QStringList hiddenEntries(const QString &folder)
{
    // QDir::Hidden adds hidden entries to the listing but keeps the visible ones, hence the
    // filter. Without NoDotAndDotDot the names "." and ".." would match it too.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}

class StorageMoves : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = freshFolder(QStringLiteral("moves"));
        chosen = folder + QStringLiteral("/chosen");
        QDir().mkpath(chosen);
        store = std::make_unique<TestStore>(folder);
        // The location is set before the database is set up, so that the package is created at the
        // local place the tests move it from.
        store->database->setStorageURL({});
        store->database->setStorageType(VHDatabaseStorageTypeLocal);
        VHError error;
        ASSERT_TRUE(store->database->setupDefaultDatabaseWithPassword(password, &error));
        local = store->database->localStorageURL();
        store->database->setPassword(password);
        ASSERT_TRUE(store->waitForState(VHDatabaseStateLoaded));
        note = VHItem::itemWithTitle(QStringLiteral("a note"), VHItemTypeNote);
        note->setParentItem(folderOfType(*store->database, VHFolderTypeNotes));
        ASSERT_TRUE(store->database->saveItem(note, &error));
        // Taken last, after the note is saved: a save after this point changes the package and
        // makes the record useless for comparison.
        original = contents(local);
    }

    // The lookup is done under the database's lock and gives back a plain bool, so no item pointer
    // is used after the lock is released.
    bool itemVisible(const QString &uuid)
    {
        std::lock_guard locked(*store->database);
        return store->database->itemWithUID(uuid) != nullptr;
    }

    // `chosen` is the folder that receives the package, while `local` is the path of the package
    // itself. The package's path in the chosen folder comes from packageInFolder(chosen).
    QString folder, chosen, local;
    std::unique_ptr<TestStore> store;
    VHItemPtr note;
    QMap<QString, QString> original;
};

TEST_F(StorageMoves, ToAChosenFolderAndBackWithTheStoreFollowing)
{
    // The second round starts from the local place the first one returned to, so both ways of
    // moving meet the same bytes.
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copied" : "renamed");
        VHStorageMover::Options options;
        // Forces the copying path even though both places lie below one test folder, where a
        // rename would do.
        options.alwaysCopy = copy;
        VHStorageMover mover(*store->database, options);
        VHError error;
        ASSERT_TRUE(mover.moveToDropbox(chosen, &error)) << error.toString().toStdString();
        const QString moved = VHStoreLocations::packageInFolder(chosen);
        EXPECT_EQ(contents(moved), original);
        EXPECT_FALSE(QFileInfo::exists(local));
        EXPECT_EQ(store->database->storageType(), VHDatabaseStorageTypeDropbox);
        // The two URLs differ in meaning: storageURL is the folder that was chosen, databaseURL
        // the package inside it.
        EXPECT_EQ(store->database->storageURL(), chosen);
        EXPECT_EQ(store->database->databaseURL(), moved);
        ASSERT_TRUE(store->waitForState(VHDatabaseStateLoaded));
        EXPECT_TRUE(itemVisible(note->uuid()));

        ASSERT_TRUE(mover.removeFromDropbox(&error)) << error.toString().toStdString();
        EXPECT_EQ(contents(local), original);
        EXPECT_FALSE(QFileInfo::exists(moved));
        EXPECT_EQ(store->database->storageType(), VHDatabaseStorageTypeLocal);
        EXPECT_TRUE(store->database->storageURL().isEmpty());
        ASSERT_TRUE(store->waitForState(VHDatabaseStateLoaded));
        EXPECT_TRUE(itemVisible(note->uuid()));
        // Both parents are checked, since each served as the destination of one of the two moves.
        EXPECT_TRUE(hiddenEntries(chosen).isEmpty());
        EXPECT_TRUE(hiddenEntries(QFileInfo(local).absolutePath()).isEmpty());
    }
}

// A reload under way when the store moves reads the old place and is given up:
// the store goes on to read the new one and ends loaded, never left loading.
TEST_F(StorageMoves, AMoveDuringAReloadEndsLoaded)
{
    // So many notes make the reload long enough for the test to catch it in the loading state.
    VHItemList notes;
    for (int i = 0; i < 1500; ++i) {
        VHItemPtr more = VHItem::itemWithTitle(QStringLiteral("note %1").arg(i), VHItemTypeNote);
        more->setParentItem(note->parentItem());
        notes.append(more);
    }
    VHError error;
    ASSERT_TRUE(store->database->saveItems(notes, &error));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // A whole reload is asked for, and the move follows while it reads.
        store->database->updateCache();
        // Without this wait the move could begin before the reload does, and the round would not
        // test an interrupted read.
        ASSERT_TRUE(waitFor([&] { return store->database->state() == VHDatabaseStateLoading; }, 5000));
        VHStorageMover::Options options;
        options.alwaysCopy = true;
        VHStorageMover mover(*store->database, options);
        // Rounds 0 and 2 move to the chosen folder and round 1 moves back, so both directions meet
        // a running reload.
        ASSERT_TRUE(round % 2 == 0 ? mover.moveToDropbox(chosen, &error) : mover.removeFromDropbox(&error))
            << error.toString().toStdString();
        ASSERT_TRUE(store->waitForState(VHDatabaseStateLoaded));
        EXPECT_TRUE(itemVisible(notes.last()->uuid()));
    }
}

TEST_F(StorageMoves, APackageAtTheDestinationIsReplacedOnlyOnceTheMoveIsComplete)
{
    const QString other = folder + QStringLiteral("/other");
    createDatabase(other, QStringLiteral("another database"));
    // Puts a foreign package under exactly the name the move will use at its destination.
    ASSERT_TRUE(QDir().rename(VHStoreLocations::packageInFolder(other), VHStoreLocations::packageInFolder(chosen)));
    VHError error;
    ASSERT_TRUE(VHStorageMover(*store->database).moveToDropbox(chosen, &error));
    // Equality with the original digests also proves that no file of the replaced package was
    // mixed into the new one.
    EXPECT_EQ(contents(VHStoreLocations::packageInFolder(chosen)), original);
    EXPECT_TRUE(hiddenEntries(chosen).isEmpty());
}

TEST_F(StorageMoves, MovingOntoTheLivePackageIsRefused)
{
    VHError error;
    // The folder that holds the live package is given as the destination: for "/a/pkg" that is
    // "/a", which leads back to "/a/pkg" itself.
    EXPECT_FALSE(VHStorageMover(*store->database).moveToDropbox(QFileInfo(local).absolutePath(), &error));
    EXPECT_EQ(error.code, VHStorageMover::SameLocation);
    // Here the destination lies inside the package, which would have to be moved into itself.
    EXPECT_FALSE(VHStorageMover(*store->database).moveToDropbox(local + QStringLiteral("/default"), &error));
    EXPECT_EQ(contents(local), original);
    EXPECT_EQ(store->database->databaseURL(), local);
    EXPECT_EQ(store->database->storageType(), VHDatabaseStorageTypeLocal);
}

// A fault at any step leaves the data whole in one place, and an old package at
// the destination where it was.
TEST_F(StorageMoves, AFaultAtAnyStepLosesNothing)
{
    const QString other = folder + QStringLiteral("/other");
    createDatabase(other, QStringLiteral("another database"));
    const QString destination = VHStoreLocations::packageInFolder(chosen);
    ASSERT_TRUE(QDir().rename(VHStoreLocations::packageInFolder(other), destination));
    const QMap<QString, QString> replaced = contents(destination);

    // Five cases run: two for setting aside, one for copying, two for placing. They can share one
    // fixture because each failed move must leave both packages and the store's location as they
    // were.
    for (const QString &failing : {VHStorageMover::stepAsideDestination(), VHStorageMover::stepCopy(),
                                   VHStorageMover::stepPlace()}) {
        for (const bool copy : {false, true}) {
            if (failing == VHStorageMover::stepCopy() && !copy)
                continue; // a rename within one filesystem copies nothing
            SCOPED_TRACE(QString(failing + (copy ? QStringLiteral(" copied") : QStringLiteral(" renamed"))).toStdString());
            VHStorageMover::Options options;
            options.alwaysCopy = copy;
            // Returning false makes the mover treat that step as failed; the other steps go ahead.
            options.beforeStep = [&](const QString &step) { return step != failing; };
            VHError error;
            EXPECT_FALSE(VHStorageMover(*store->database, options).moveToDropbox(chosen, &error));
            EXPECT_EQ(contents(local), original);
            EXPECT_EQ(contents(destination), replaced);
            // Empty here means that the old package did not stay under a temporary name and that
            // no partial copy was left.
            EXPECT_TRUE(hiddenEntries(chosen).isEmpty());
            EXPECT_EQ(store->database->storageType(), VHDatabaseStorageTypeLocal);
            EXPECT_EQ(store->database->databaseURL(), local);
        }
    }
    // A write that fails halfway through the copy (a full disk) loses nothing either.
    {
        VHStorageMover::Options options;
        options.alwaysCopy = true;
        VHError error;
        // No file can grow beyond 16 bytes while this object lives, so the copy breaks off with
        // EFBIG, which the mover passes on as its error code. The block ends the limit before the
        // later move has to succeed.
        ScopedLimit noRoom(RLIMIT_FSIZE, 16);
        EXPECT_FALSE(VHStorageMover(*store->database, options).moveToDropbox(chosen, &error));
        EXPECT_EQ(error.code, EFBIG);
    }
    EXPECT_EQ(contents(local), original);
    EXPECT_EQ(contents(destination), replaced);
    EXPECT_TRUE(hiddenEntries(chosen).isEmpty());
    EXPECT_EQ(store->database->databaseURL(), local);

    // Once the copy is in place, a failure to remove the source keeps both.
    VHStorageMover::Options options;
    options.alwaysCopy = true;
    options.beforeStep = [](const QString &step) { return step != VHStorageMover::stepRemoveSource(); };
    VHError error;
    // This case comes last because it does change the location. The move counts as done although
    // the source remains, and the store already uses the destination.
    EXPECT_TRUE(VHStorageMover(*store->database, options).moveToDropbox(chosen, &error));
    EXPECT_EQ(contents(destination), original);
    EXPECT_EQ(contents(local), original);
    EXPECT_EQ(store->database->databaseURL(), destination);
}

TEST_F(StorageMoves, ICloudIsNeverAvailable)
{
    VHStorageMover mover(*store->database);
    VHError error;
    EXPECT_FALSE(mover.moveToCloud(&error));
    EXPECT_EQ(error.code, VHStorageMover::CloudUnavailable);
    EXPECT_EQ(contents(local), original);

    // Leaving iCloud moves nothing and points the store at the chosen place.
    EXPECT_TRUE(mover.removeFromCloud(VHStoreLocations::packageInFolder(chosen), &error));
    EXPECT_EQ(store->database->storageType(), VHDatabaseStorageTypeDropbox);
    // removeFromCloud was given the package's path, yet the setting holds the folder around it, as
    // after a move to a chosen folder.
    EXPECT_EQ(store->database->storageURL(), chosen);
    EXPECT_TRUE(store->database->cloudToken().isEmpty());
    // An empty path selects the local place and clears the folder.
    EXPECT_TRUE(mover.removeFromCloud({}, &error));
    EXPECT_EQ(store->database->storageType(), VHDatabaseStorageTypeLocal);
    EXPECT_TRUE(store->database->storageURL().isEmpty());
    EXPECT_EQ(contents(local), original);
}

TEST_F(StorageMoves, APeerWritingDuringTheMoveLosesNoSavedItem)
{
    VHError error;
    // The package goes to the chosen folder first, so that the peer writes there and the move
    // under test is the one back.
    ASSERT_TRUE(VHStorageMover(*store->database).moveToDropbox(chosen, &error));
    ASSERT_TRUE(store->waitForState(VHDatabaseStateLoaded));
    const QString inChosen = VHStoreLocations::packageInFolder(chosen);

    PeerWriter peer(chosen, password, 2.0);
    ASSERT_TRUE(peer.waitReady());
    VHStorageMover::Options options;
    options.alwaysCopy = true; // the slow path: the peer has time to try in between
    ASSERT_TRUE(VHStorageMover(*store->database, options).removeFromDropbox(&error)) << error.toString().toStdString();
    const QStringList saved = peer.finish();
    // Guards the loop below, which would pass without checking anything if the peer had saved
    // nothing.
    ASSERT_GE(saved.size(), 3);
    EXPECT_GT(peer.failures(), 0); // its package went away under it
    // Everything the peer was told it saved is in the moved package; nothing
    // grew back at the old place.
    for (const QString &uuid : saved) {
        // A record's file is named after its uuid, so it is searched for by name in whichever
        // folder of the package holds it.
        QDirIterator it(local, {uuid + QStringLiteral(".item")}, QDir::Files, QDirIterator::Subdirectories);
        EXPECT_TRUE(it.hasNext()) << uuid.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(inChosen));
}

TEST(PeerWriter, Run)
{
    // In an ordinary run this is no test and is skipped. When the program acts as the peer, it
    // does the writing here.
    if (!PeerWriter::isPeer())
        GTEST_SKIP() << "runs only as the peer of another test";
    PeerWriter::runPeer();
}

} // namespace
