/*
 * Checks when a backup of the package is made, how it is named, which ones count or are pruned,
 * and that a restore either swaps a whole package in or changes nothing. Time comes from a manual
 * clock that the tests move, and age is faked through file times and folders named for a date. The
 * fixture starts with an unlocked, loaded database; backups() builds a new VHBackups from the
 * present options for each call. Whole trees are compared through contents().
 */
#include "support/PeerWriter.h"
#include "support/StoreTestSupport.h"
#include "FolderOfType.h"
#include "VHBackups.h"
#include "VHClock.h"
#include "VHPackagePaths.h"
#include "VHTypes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <sys/time.h>

namespace {

const QString password = QStringLiteral("pw for backups");

// Maps each file's path below the package to the SHA-1 of its bytes, so two trees are equal when
// they hold the same files with the same content. Empty folders and file times play no part. Pass
// the folder without a trailing slash, or the keys will not match those of another tree.
QMap<QString, QString> contents(const QString &package)
{
    QMap<QString, QString> files;
    QDirIterator it(package, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files.insert(path.mid(package.size()),
                     QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex()));
    }
    return files;
}

// Sets access and modification time alike, in whole seconds; the milliseconds of `when` are
// dropped.
void setModified(const QString &path, const QDateTime &when)
{
    const timeval times[2] = {{time_t(when.toSecsSinceEpoch()), 0}, {time_t(when.toSecsSinceEpoch()), 0}};
    ::utimes(QFile::encodeName(path).constData(), times);
}

class Backups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = freshFolder(QStringLiteral("backups"));
        store = std::make_unique<TestStore>(folder);
        VHError error;
        ASSERT_TRUE(store->database->setupDefaultDatabaseWithPassword(password, &error));
        store->database->setPassword(password);
        ASSERT_TRUE(store->waitForState(VHDatabaseStateLoaded));
        // The clock starts a day ahead, so the package's files are older than any backup.
        clock.set(QDateTime::currentDateTime().addDays(1));
        // Reads `limit` at the time of the call, so a test can change the member between two
        // backups without touching the options.
        options.backupLimit = [this] { return limit; };
    }

    VHBackups backups() { return VHBackups(*store->database, options); }
    // Lists the folders whose names parse as a date, whether or not they hold a config file;
    // hidden ones are left out. They are sorted by name, and as names begin with the month, that
    // is not always the order of time.
    QStringList dated() const
    {
        QStringList names = QDir(VHBackups(*store->database).backupsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        names.removeIf([](const QString &n) { return !VHBackups::dateOfBackup(n).isValid(); });
        return names;
    }
    // Makes the least that passes for a backup: a dated folder with a copy of the live config
    // file. Without the config the folder has a valid name but does not count.
    void fakeBackup(const QDateTime &when, bool withConfig = true)
    {
        const QString path = VHBackups(*store->database).backupsFolder() + u'/' + when.toString(VHBackups::nameFormat());
        QDir().mkpath(path + QStringLiteral("/default"));
        if (withConfig)
            QFile::copy(VHPackagePaths::configFile(store->package()), path + QStringLiteral("/default/config.data"));
    }
    VHItemPtr saveNote(const QString &title)
    {
        VHItemPtr note = VHItem::itemWithTitle(title, VHItemTypeNote);
        note->setParentItem(folderOfType(*store->database, VHFolderTypeNotes));
        EXPECT_TRUE(store->database->saveItem(note));
        return note;
    }

    QString folder;
    std::unique_ptr<TestStore> store;
    VHBackups::Options options;
    // Backups take their names and their idea of today from this clock, so time passes only when a
    // test calls set().
    VHManualClock clock{QDateTime::currentDateTime()};
    int limit = 10;
};

TEST_F(Backups, AtMostOneADayAndOnlyWhenThePackageChanged)
{
    VHError error;
    EXPECT_TRUE(backups().backupIfNeeded(&error)) << error.toString().toStdString();
    const QString first = clock.now().toString(VHBackups::nameFormat());
    EXPECT_EQ(dated(), QStringList{first});
    EXPECT_EQ(contents(VHBackups(*store->database).backupsFolder() + u'/' + first), contents(store->package()));

    const QDateTime made = clock.now();
    // Three cases, one reason at a time: 86400 s later with a change is too early, 86401 s later
    // with a config file 10 s older than the backup has nothing new, and 86401 s later with one 10
    // s newer makes the second backup.
    clock.set(made.addSecs(86400));
    setModified(VHPackagePaths::configFile(store->package()), made.addSecs(10));
    EXPECT_FALSE(backups().backupIfNeeded(&error)); // a full day is still too early
    clock.set(made.addSecs(86401));
    setModified(VHPackagePaths::configFile(store->package()), made.addSecs(-10));
    EXPECT_FALSE(backups().backupIfNeeded(&error)); // nothing changed since
    setModified(VHPackagePaths::configFile(store->package()), made.addSecs(10));
    EXPECT_TRUE(backups().backupIfNeeded(&error));
    EXPECT_EQ(dated().size(), 2);
}

TEST_F(Backups, ABackupDatedAheadOfNowDoesNotStopBackups)
{
    // If this one counted as the newest, no backup would be due for three years. The final two are
    // this folder and the one made now.
    fakeBackup(clock.now().addYears(3));
    EXPECT_TRUE(backups().backupIfNeeded());
    clock.set(clock.now().addSecs(3600));
    saveNote(QStringLiteral("changed"));
    EXPECT_FALSE(backups().backupIfNeeded()); // the one just made counts for the day
    EXPECT_EQ(dated().size(), 2);
}

TEST_F(Backups, OldestBeyondTheLimitIsPrunedAndOtherEntriesAreLeftAlone)
{
    // Gives ten backups aged 2 to 11 days: i = 1 is 2 days old and i = 10 is 11. Even the newest
    // is more than a day old, so a backup is due.
    for (int i = 1; i <= 10; ++i)
        fakeBackup(clock.now().addDays(-i - 1));
    fakeBackup(clock.now().addDays(-30), false);                     // no config: not counted
    // Holds a config file, but its name is no date: backupURLs lists it, while it neither counts
    // toward the limit nor may be pruned.
    QDir().mkpath(VHBackups(*store->database).backupsFolder() + QStringLiteral("/my copy/default"));
    QFile::copy(VHPackagePaths::configFile(store->package()),
                VHBackups(*store->database).backupsFolder() + QStringLiteral("/my copy/default/config.data"));
    // Both names are worked out before the clock moves on below; afterwards the same offsets would
    // give other dates.
    const QString oldest = clock.now().addDays(-11).toString(VHBackups::nameFormat());
    const QString uncounted = clock.now().addDays(-30).toString(VHBackups::nameFormat());

    limit = 11;
    saveNote(QStringLiteral("changed"));
    setModified(VHPackagePaths::configFile(store->package()), clock.now().addSecs(-1)); // after the newest backup
    // 10 counted, limit 11: the 11th is made and none removed.
    EXPECT_TRUE(backups().backupIfNeeded());
    // Ten counted ones, the one without a config and the new one.
    EXPECT_EQ(dated().size(), 12);

    // 11 counted, limit 10: the 12th is made and the oldest removed.
    limit = 10;
    clock.set(clock.now().addDays(2));
    setModified(VHPackagePaths::configFile(store->package()), clock.now().addSecs(-1));
    EXPECT_TRUE(backups().backupIfNeeded());
    EXPECT_FALSE(dated().contains(oldest));
    EXPECT_TRUE(dated().contains(uncounted));
    // One backup removes one old one: 12 counted become 11, which is still above the limit of 10.
    const QStringList listed = *backups().backupURLs();
    EXPECT_EQ(listed.size(), 13); // 11 counted, the uncounted one and "my copy"
    EXPECT_TRUE(QFileInfo::exists(VHBackups(*store->database).backupsFolder() + QStringLiteral("/my copy")));
}

TEST_F(Backups, ALimitBelowOneKeepsTheNewest)
{
    // Taken literally, a limit of 0 would remove the backup just made. The first backup goes when
    // the second is made two days later, and that one stays.
    limit = 0;
    EXPECT_TRUE(backups().backupIfNeeded());
    clock.set(clock.now().addDays(2));
    setModified(VHPackagePaths::configFile(store->package()), clock.now().addSecs(-1));
    EXPECT_TRUE(backups().backupIfNeeded());
    EXPECT_EQ(dated(), QStringList{clock.now().toString(VHBackups::nameFormat())});
}

// Back Up Now and the other program's own backup in the same second: the
// second takes the next free second's name and neither merges into the other.
// Only when the next seconds are all taken too does it fail, saying why.
TEST_F(Backups, TwoBackupsInOneSecondGetNamesOfTheirOwn)
{
    VHError error;
    const QString first = backups().backupDatabase(&error);
    ASSERT_FALSE(first.isEmpty()) << error.toString().toStdString();
    const auto before = contents(first);
    saveNote(QStringLiteral("between"));
    // The clock has not moved since the first backup, so both ask for the same name and this one
    // must move on to the next second.
    const QString second = backups().backupDatabase(&error);
    ASSERT_FALSE(second.isEmpty()) << error.toString().toStdString();
    EXPECT_TRUE(error.isNull()) << error.toString().toStdString();
    EXPECT_EQ(QFileInfo(second).fileName(), clock.now().addSecs(1).toString(VHBackups::nameFormat()));
    EXPECT_EQ(contents(first), before);
    EXPECT_NE(contents(second), before); // it holds the note saved in between
    EXPECT_EQ(dated().size(), 2);

    // Offsets 0 and 1 are taken by the two real backups; the loop fills 2 up to sameSecondTries -
    // 1, so no name that may be tried is left.
    for (int later = 2; later < VHBackups::sameSecondTries; ++later)
        fakeBackup(clock.now().addSecs(later));
    // Lists hidden entries and plain files too, which dated() would miss, so a half-made copy
    // shows up.
    const auto listed = [&] {
        return QDir(VHBackups(*store->database).backupsFolder())
            .entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot);
    };
    const QStringList taken = listed();
    VHError refused;
    EXPECT_TRUE(backups().backupDatabase(&refused).isEmpty());
    EXPECT_EQ(refused.domain, VHBackups::errorDomain());
    EXPECT_EQ(refused.code, VHBackups::MadeMomentsAgo);
    EXPECT_EQ(refused.description, QStringLiteral("A backup was made a moment ago; try again in a few seconds."));
    EXPECT_EQ(listed(), taken); // nothing half-made stays behind
}

// A damaged key file makes a backup that no one can restore: the daily backup
// skips it (it would count as the newest and push a good one out), and such a
// backup does not count as one to restore from.
TEST_F(Backups, AKeyFileThatCannotBeReadIsNeitherBackedUpNorCounted)
{
    EXPECT_FALSE(backups().hasBackups()); // none made yet: the folder is not there
    // Three days old, so a new backup is due by age and only the damaged key file can hold it
    // back.
    fakeBackup(clock.now().addDays(-3));
    EXPECT_TRUE(backups().hasBackups());

    const QString config = VHPackagePaths::configFile(store->package());
    QFile file(config);
    // WriteOnly would empty the file on opening, and size() would then give 0 instead of the
    // length to halve.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.resize(file.size() / 2);
    file.close();
    VHError error;
    EXPECT_FALSE(backups().backupIfNeeded(&error));
    // False with no error means that the backup was skipped, not that it failed.
    EXPECT_TRUE(error.isNull()) << error.toString().toStdString();
    EXPECT_EQ(dated().size(), 1);

    const QString damaged = VHBackups(*store->database).backupsFolder() + u'/' + dated().first();
    // QFile::copy does not overwrite, so the good config file has to go first. After this the only
    // backup there is cannot be restored.
    ASSERT_TRUE(QFile::remove(damaged + QStringLiteral("/default/config.data")));
    ASSERT_TRUE(QFile::copy(config, damaged + QStringLiteral("/default/config.data")));
    EXPECT_FALSE(backups().hasBackups());
}

TEST_F(Backups, NamesAreDates)
{
    // The month comes first and the two-digit year belongs to this century: 01-02-26 is 2 January
    // 2026.
    EXPECT_EQ(VHBackups::dateOfBackup(QStringLiteral("01-02-26-13-14-15")),
              QDateTime(QDate(2026, 1, 2), QTime(13, 14, 15), Qt::LocalTime));
    // In turn: a month 13, numbers without their leading zeros, no date at all, and a valid date
    // with a character after it.
    for (const char *name : {"13-02-26-13-14-15", "1-2-26-13-14-15", "my copy", "01-02-26-13-14-15x"})
        EXPECT_FALSE(VHBackups::dateOfBackup(QString::fromUtf8(name)).isValid()) << name;
}

TEST_F(Backups, RestoreSwapsTheBackupInAndEndsLocked)
{
    VHError error;
    const QString backup = backups().backupDatabase(&error);
    ASSERT_FALSE(backup.isEmpty());
    const VHItemPtr later = saveNote(QStringLiteral("after the backup"));
    // Drops the states from setup, so that the list checked below begins with the restore.
    store->recorder->clear();
    ASSERT_TRUE(backups().restoreDatabaseFromURL(backup, &error)) << error.toString().toStdString();
    EXPECT_EQ(contents(store->package()), contents(backup));
    ASSERT_TRUE(store->waitForState(VHDatabaseStateLocked));
    const QList<int> states = store->recorder->states();
    // Three states are compared in order and the locked state waited for above makes a fourth;
    // others may come in between, hence no exact count.
    ASSERT_GE(states.size(), 4);
    EXPECT_EQ(states.mid(0, 3), (QList<int>{VHDatabaseStateConfigChanged, VHDatabaseStateRestoring, VHDatabaseStateNone}));
    // The backup may have been made under another password, so neither the old password nor the
    // old key may outlast the restore.
    EXPECT_TRUE(store->database->getPassword().isNull());
    EXPECT_TRUE(store->crypto->masterKey().isEmpty());

    store->database->setPassword(password);
    ASSERT_TRUE(store->waitForState(VHDatabaseStateLoaded));
    std::lock_guard locked(*store->database);
    // The note was saved after the backup, so finding it would mean that something of the replaced
    // package is still in use.
    EXPECT_EQ(store->database->itemWithUID(later->uuid()), nullptr);
}

TEST_F(Backups, AFailedRestoreLeavesTheLivePackageAsItWas)
{
    VHError error;
    const QString backup = backups().backupDatabase(&error);
    saveNote(QStringLiteral("after the backup"));
    const auto live = contents(store->package());
    for (const QString &failing : {VHBackups::stepCopy(), VHBackups::stepSwap()}) {
        SCOPED_TRACE(failing.toStdString());
        // Answering false makes that step fail. The hook holds the loop variable by reference, so
        // it is good for this round only and is cleared after the loop.
        options.beforeStep = [&](const QString &step) { return step != failing; };
        EXPECT_FALSE(backups().restoreDatabaseFromURL(backup, &error));
        EXPECT_EQ(contents(store->package()), live);
        // A restore's working copies would stand beside the package under names with a leading
        // dot; none may be left after either failure.
        EXPECT_TRUE(QDir(folder).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)
                        .filter(QRegularExpression(QStringLiteral("^\\."))).isEmpty());
    }
    // Not a backup, or the package itself: refused before anything happens.
    options.beforeStep = {};
    EXPECT_FALSE(backups().restoreDatabaseFromURL(folder + QStringLiteral("/nothing"), &error));
    EXPECT_FALSE(backups().restoreDatabaseFromURL(store->package(), &error));
    EXPECT_EQ(contents(store->package()), live);
}

TEST_F(Backups, AWriteFailureHalfwayLeavesNoBackupAndTheLivePackageAlone)
{
    VHError error;
    const QString backup = backups().backupDatabase(&error);
    ASSERT_FALSE(backup.isEmpty());
    saveNote(QStringLiteral("after the backup"));
    const auto live = contents(store->package());
    clock.set(clock.now().addSecs(1));
    {
        // With 16 bytes as the largest file, copying fails both for the backup and for the
        // restore, each time with EFBIG. The limit is gone again before the checks below.
        ScopedLimit noRoom(RLIMIT_FSIZE, 16);
        EXPECT_TRUE(backups().backupDatabase(&error).isEmpty());
        EXPECT_EQ(error.code, EFBIG);
        EXPECT_FALSE(backups().restoreDatabaseFromURL(backup, &error));
        EXPECT_EQ(error.code, EFBIG);
    }
    EXPECT_EQ(dated(), QStringList{QFileInfo(backup).fileName()});
    // One entry with hidden ones counted: the good backup, and no partial copy of the failed one.
    EXPECT_EQ(QDir(VHBackups(*store->database).backupsFolder()).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
    EXPECT_EQ(contents(store->package()), live);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot)
                    .filter(QRegularExpression(QStringLiteral("^\\."))).isEmpty());
}

TEST_F(Backups, BackupsTakenWhileAPeerWritesAreWhole)
{
    PeerWriter peer(folder, password, 2.0);
    ASSERT_TRUE(peer.waitReady());
    QStringList made;
    for (int i = 0; i < 5; ++i) {
        // A new second each time, so each backup gets the name of its own moment.
        clock.set(clock.now().addSecs(1));
        VHError error;
        const QString path = backups().backupDatabase(&error);
        ASSERT_FALSE(path.isEmpty()) << error.toString().toStdString();
        made.append(path);
    }
    peer.finish();
    EXPECT_EQ(peer.failures(), 0) << peer.failureText().toStdString(); // the peer only waited
    for (const QString &backup : made) {
        // A record copied while it was half written would not decrypt. Each backup is read with
        // its own config file, so that has to be whole as well.
        QDirIterator it(backup, {QStringLiteral("*.item")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            EXPECT_FALSE(decryptedFile(backup, password, it.next()).isEmpty()) << it.filePath().toStdString();
    }
}

// The helper's timer asks for a backup as soon as it knows the location, which
// may hold no database yet: that is nothing to back up, not a failure to tell
// the user about.
TEST(BackupsWithoutDatabase, ALocationWithoutPackageIsNoFailure)
{
    // Stands outside the fixture because SetUp there creates a database, and this test needs a
    // location without one.
    const QString folder = freshFolder(QStringLiteral("no-database-yet"));
    TestStore store(folder);
    store.database->changeStorageType(VHDatabaseStorageTypeDropbox, folder, {});
    ASSERT_FALSE(store.database->databaseURL().isEmpty());
    VHError error;
    EXPECT_FALSE(VHBackups(*store.database).backupIfNeeded(&error));
    EXPECT_TRUE(error.isNull()) << error.toString().toStdString();
    // Asking must not create the backups folder either.
    EXPECT_FALSE(QFileInfo::exists(VHBackups(*store.database).backupsFolder()));
}

// What the peer process of the test above runs; in an ordinary run isPeer() is false and the test
// skips itself.
TEST(PeerWriter, Run)
{
    if (!PeerWriter::isPeer())
        GTEST_SKIP() << "runs only as the peer of another test";
    PeerWriter::runPeer();
}

} // namespace
