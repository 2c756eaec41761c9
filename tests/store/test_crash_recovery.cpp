// A crash between any two steps of a restore, a replace-on-create or a storage
// move leaves a database that the next start opens whole, and the next start
// clears what crashed writers left behind, and nothing else.
#include "support/StoreTestSupport.h"
#include "Defaults.h"
#include "FolderOfType.h"
#include "VHBackups.h"
#include "VHFaultPoint.h"
#include "VHLeftoverSweeper.h"
#include "VHLeftovers.h"
#include "VHStoreThreads.h"
#include "VHPackagePaths.h"
#include "VHPackageSwap.h"
#include "VHPrivateFolder.h"
#include "VHStorageMoveJournal.h"
#include "VHStorageMover.h"
#include "VHStorageSettings.h"
#include "VHStoreLocations.h"
#include "VHTreeCopy.h"
#include "VHTypes.h"
#include "VHUtils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace {

const QString password = QStringLiteral("pw for recovery");

// No process can have this id (above the kernel's largest pid): a maker that died.
const QString deadTag = QStringLiteral("p4194305s1");

QMap<QString, QString> contents(const QString &package)
{
    QMap<QString, QString> files;
    QDirIterator it(package, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        files.insert(path.mid(package.size()),
                     QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex()));
    }
    return files;
}

QStringList hiddenBelow(const QString &folder)
{
    QStringList hidden;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().startsWith(u'.'))
            hidden.append(path.mid(folder.size()));
    }
    return hidden;
}

// What a kill now would leave, as the next start finds it: the same files,
// made by a process that no longer runs.
void snapshot(const QString &folder, const QString &into)
{
    ASSERT_TRUE(VHTreeCopy::copy(folder, into, nullptr));
    QStringList tagged;
    QDirIterator it(into, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    const QString own = VHLeftovers::makerTag();
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().contains(own))
            tagged.append(path);
    }
    // Deepest first, so a renamed folder does not move the entries below it.
    std::sort(tagged.begin(), tagged.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &path : std::as_const(tagged)) {
        const QFileInfo info(path);
        ASSERT_TRUE(QDir().rename(path, info.absolutePath() + u'/' + info.fileName().replace(own, deadTag)));
    }
}

void startAgain(const QString &package)
{
    VHLeftoverSweeper::recoverMissing(package);
    VHLeftoverSweeper::sweep(package, {});
}

class CrashRecovery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = freshFolder(QStringLiteral("recovery"));
        store = std::make_unique<TestStore>(folder);
        VHError error;
        ASSERT_TRUE(store->database->setupDefaultDatabaseWithPassword(password, &error));
        store->database->setPassword(password);
        ASSERT_TRUE(store->waitForState(VHDatabaseStateLoaded));
        package = store->package();
        before = contents(package);
        snapshots = freshFolder(QStringLiteral("snapshots"));
    }
    void TearDown() override { VHPackageSwap::setExchangeDisabled(false); }

    // A store afresh in this computer's place, set up and holding the password.
    void startOnThisComputer()
    {
        store.reset();
        store = std::make_unique<TestStore>(folder);
        store->database->setStorageURL({});
        store->database->setStorageType(VHDatabaseStorageTypeLocal);
        store->database->setPassword(password);
        VHError error;
        ASSERT_TRUE(store->database->setupDefaultDatabaseWithPassword(password, &error))
            << error.toString().toStdString();
    }

    // Runs `operation`, taking a snapshot of `folder` at every step.
    QStringList runWithKills(const std::function<bool()> &operation)
    {
        QStringList taken;
        bool inHook = false;
        const VHFaultPoint::Scope fault([&](const char *point) {
            if (inHook)
                return;
            inHook = true;
            const QString into = snapshots + QStringLiteral("/%1-%2").arg(snapshotCount++).arg(QLatin1String(point));
            snapshot(folder, into);
            taken.append(into);
            inHook = false;
        });
        EXPECT_TRUE(operation());
        return taken;
    }

    QString folder, package, snapshots;
    int snapshotCount = 0;
    std::unique_ptr<TestStore> store;
    QMap<QString, QString> before;
};

} // namespace

// Restore, replace-on-create and a move across filesystems, with and without
// RENAME_EXCHANGE: after a kill at any step, the next start finds a whole
// package (the old or the new one) and no hidden leftovers.
TEST_F(CrashRecovery, AKillBetweenAnyTwoStepsLeavesAWholeDatabase)
{
    const QString backupFolder = freshFolder(QStringLiteral("backup-source"));
    createDatabase(backupFolder, password);
    const QString backup = VHStoreLocations::packageInFolder(backupFolder);
    const QMap<QString, QString> restored = contents(backup);

    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "exchange" : "two renames");
        VHPackageSwap::setExchangeDisabled(!exchange);
        const QString relative = QDir(folder).relativeFilePath(package);

        // Restore.
        {
            SCOPED_TRACE("restore");
            const QMap<QString, QString> old = contents(package);
            const QStringList taken = runWithKills([&] {
                VHError error;
                return VHBackups(*store->database).restoreDatabaseFromURL(backup, &error);
            });
            EXPECT_EQ(contents(package), restored);
            EXPECT_GE(taken.size(), 3);
            int missing = 0;
            for (const QString &snap : taken) {
                SCOPED_TRACE(snap.toStdString());
                const QString snapPackage = snap + u'/' + relative;
                missing += QFileInfo::exists(snapPackage) ? 0 : 1;
                startAgain(snapPackage);
                const QMap<QString, QString> found = contents(snapPackage);
                EXPECT_TRUE(found == old || found == restored);
                EXPECT_EQ(hiddenBelow(snap), QStringList());
            }
            // Only two renames leave a moment without a package; recovery fills it.
            EXPECT_EQ(missing > 0, !exchange);
            store->database->setPassword(password);
            ASSERT_TRUE(store->waitForState(VHDatabaseStateLoaded));
        }

        // Replace-on-create.
        {
            SCOPED_TRACE("replace");
            const QMap<QString, QString> old = contents(package);
            const QStringList taken = runWithKills([&] {
                VHError error;
                return store->database->setupDefaultDatabaseWithPassword(password, &error,
                                                                        VHDatabase::Creation::ReplaceExisting);
            });
            const QMap<QString, QString> made = contents(package);
            EXPECT_NE(made, old);
            EXPECT_GE(taken.size(), 2);
            for (const QString &snap : taken) {
                SCOPED_TRACE(snap.toStdString());
                const QString snapPackage = snap + u'/' + relative;
                startAgain(snapPackage);
                const QMap<QString, QString> found = contents(snapPackage);
                EXPECT_TRUE(found == old || found == made);
                EXPECT_EQ(hiddenBelow(snap), QStringList());
            }
        }

    }
}

// A move across filesystems onto a folder that holds another database: after a
// kill at any step the destination holds a whole package, and the data being
// moved is whole in one place at least.
TEST_F(CrashRecovery, AKillDuringAMoveLosesNeitherDatabase)
{
    ASSERT_NO_FATAL_FAILURE(startOnThisComputer());
    VHError error;
    const QString local = store->database->localStorageURL();
    const QString relative = QDir(folder).relativeFilePath(local);

    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "exchange" : "two renames");
        VHPackageSwap::setExchangeDisabled(!exchange);
        const QString chosen = folder + QStringLiteral("/chosen-%1").arg(exchange);
        const QString otherFolder = freshFolder(QStringLiteral("other"));
        createDatabase(otherFolder, QStringLiteral("another"));
        QDir().mkpath(chosen);
        const QString destination = VHStoreLocations::packageInFolder(chosen);
        ASSERT_TRUE(QDir().rename(VHStoreLocations::packageInFolder(otherFolder), destination));
        const QMap<QString, QString> replaced = contents(destination);
        const QMap<QString, QString> moving = contents(local);
        VHStorageMover::Options options;
        options.alwaysCopy = true;
        const QStringList taken = runWithKills([&] {
            VHError failure;
            const bool moved = VHStorageMover(*store->database, options).moveToDropbox(chosen, &failure);
            EXPECT_TRUE(moved) << failure.toString().toStdString();
            return moved;
        });
        EXPECT_EQ(contents(destination), moving);
        EXPECT_GE(taken.size(), 3);
        const QString destinationRelative = QDir(folder).relativeFilePath(destination);
        for (const QString &snap : taken) {
            SCOPED_TRACE(snap.toStdString());
            const QString snapSource = snap + u'/' + relative;
            const QString snapDestination = snap + u'/' + destinationRelative;
            startAgain(snapSource);
            startAgain(snapDestination);
            const QMap<QString, QString> atDestination = contents(snapDestination);
            EXPECT_TRUE(atDestination == replaced || atDestination == moving);
            EXPECT_TRUE(atDestination == moving || contents(snapSource) == moving);
            EXPECT_EQ(hiddenBelow(QFileInfo(snapDestination).absolutePath()), QStringList());
        }
        // Back to the local container for the next round.
        ASSERT_TRUE(VHStorageMover(*store->database).removeFromDropbox(&error)) << error.toString().toStdString();
        ASSERT_EQ(contents(local), moving);
    }
}

namespace {

// The storage settings in a snapshot, as the next start would read them: the
// snapshot is a copy of the test's folder, so the paths in them are moved
// there, and the moved tree the journal names by its identity is named by the
// identity of its copy.
bool remapSettings(const QString &settingsFile, Defaults &live, const QString &folder, const QString &snap)
{
    const auto inSnapshot = [&](const QString &path) -> QString {
        const QFileInfo info(snap + u'/' + QDir(folder).relativeFilePath(path));
        return info.absolutePath() + u'/' + info.fileName().replace(VHLeftovers::makerTag(), deadTag);
    };
    QFile file(inSnapshot(settingsFile));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = file.readAll();
    file.close();
    if (const std::optional<VHStorageMoveJournal::Move> move = VHStorageMoveJournal(live).pending();
        move && !move->moved.isEmpty()) {
        QStringList candidates{move->source, move->destination};
        for (const QString &place : {move->source, move->destination}) {
            const QString beside = QFileInfo(place).absolutePath();
            for (const QString &name : QDir(beside).entryList(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot))
                candidates.append(beside + u'/' + name);
        }
        for (const QString &candidate : std::as_const(candidates)) {
            if (VHStorageMoveJournal::identityOf(candidate) == move->moved) {
                text.replace(move->moved.toUtf8(), VHStorageMoveJournal::identityOf(inSnapshot(candidate)).toUtf8());
                break;
            }
        }
    }
    text.replace(QFile::encodeName(folder + u'/'), QFile::encodeName(snap + u'/'));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// The hidden entries right beside a package.
QStringList hiddenBeside(const QString &package)
{
    return QDir(QFileInfo(package).absolutePath())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}

} // namespace

// Both directions of a move, within one filesystem (a rename) and across
// filesystems (a copy), onto a free place and onto one that holds another
// database: after a kill at any step, the next start finishes or undoes the
// move, its settings name a whole package holding the moved data, the other
// place holds what it held before or nothing, and no hidden leftovers stay
// beside either.
TEST_F(CrashRecovery, AKillAtAnyStepOfAMoveLeavesSettingsThatNameTheWholeDatabase)
{
    ASSERT_NO_FATAL_FAILURE(startOnThisComputer());
    const QString local = store->database->localStorageURL();
    const QString chosen = folder + QStringLiteral("/chosen");
    ASSERT_TRUE(QDir().mkpath(chosen));
    const QString inChosen = VHStoreLocations::packageInFolder(chosen);
    const QString settingsFile = folder + QStringLiteral("/settings/Kelva.conf");
    Defaults settings(settingsFile);
    VHStorageSettings(settings).write(VHDatabaseStorageTypeLocal, {});
    const QMap<QString, QString> moving = contents(local);
    const auto inSnapshot = [&](const QString &snap, const QString &path) -> QString {
        return snap + u'/' + QDir(folder).relativeFilePath(path);
    };

    const struct
    {
        bool copy;
        bool exchange;
        const char *name;
    } modes[] = {{false, true, "rename"}, {true, true, "copy, exchanged"}, {true, false, "copy, two renames"}};
    for (const auto &mode : modes) {
        const bool copy = mode.copy;
        VHPackageSwap::setExchangeDisabled(!mode.exchange);
        for (const bool occupied : {false, true}) {
            for (const bool toFolder : {true, false}) {
                SCOPED_TRACE(std::string(mode.name) + (occupied ? ", onto another database" : "")
                             + (toFolder ? ", to the chosen folder" : ", back to this computer"));
                const QString source = toFolder ? local : inChosen;
                const QString destination = toFolder ? inChosen : local;
                QMap<QString, QString> replaced;
                if (occupied) {
                    const QString otherFolder = freshFolder(QStringLiteral("other"));
                    createDatabase(otherFolder, QStringLiteral("another"));
                    ASSERT_TRUE(QDir().rename(VHStoreLocations::packageInFolder(otherFolder), destination));
                    replaced = contents(destination);
                }
                VHStorageMover::Options options;
                options.alwaysCopy = copy;
                QStringList taken;
                {
                    bool inHook = false;
                    const VHFaultPoint::Scope fault([&](const char *point) {
                        if (inHook)
                            return;
                        inHook = true;
                        const QString into
                            = snapshots + QStringLiteral("/%1-%2").arg(snapshotCount++).arg(QLatin1String(point));
                        snapshot(folder, into);
                        EXPECT_TRUE(remapSettings(settingsFile, settings, folder, into));
                        taken.append(into);
                        inHook = false;
                    });
                    VHStorageMover mover(*store->database, options);
                    mover.recordIn(settings);
                    VHError failure;
                    const bool moved
                        = toFolder ? mover.moveToDropbox(chosen, &failure) : mover.removeFromDropbox(&failure);
                    ASSERT_TRUE(moved) << failure.toString().toStdString();
                }
                ASSERT_EQ(contents(destination), moving);
                EXPECT_FALSE(QFileInfo::exists(source));
                EXPECT_EQ(VHStorageSettings(settings).type(),
                          toFolder ? VHDatabaseStorageTypeDropbox : VHDatabaseStorageTypeLocal);
                EXPECT_FALSE(VHStorageMoveJournal(settings).pending());
                EXPECT_GE(taken.size(), copy ? 6 : 4);

                for (const QString &snap : taken) {
                    SCOPED_TRACE(snap.toStdString());
                    const std::unique_ptr<Defaults> found
                        = std::make_unique<Defaults>(inSnapshot(snap, settingsFile));
                    VHStorageMoveJournal(*found).recover();
                    EXPECT_FALSE(VHStorageMoveJournal(*found).pending());
                    const VHStorageSettings after(*found);
                    const bool finished = after.type() == (toFolder ? VHDatabaseStorageTypeDropbox
                                                                    : VHDatabaseStorageTypeLocal);
                    if (toFolder && finished) {
                        EXPECT_EQ(after.folder(), inSnapshot(snap, chosen));
                    }
                    const QString named = inSnapshot(snap, finished ? destination : source);
                    const QString other = inSnapshot(snap, finished ? source : destination);
                    EXPECT_EQ(contents(named), moving);
                    if (finished || !occupied) {
                        EXPECT_FALSE(QFileInfo::exists(other));
                    } else {
                        EXPECT_EQ(contents(other), replaced);
                    }
                    EXPECT_EQ(hiddenBeside(named), QStringList());
                    EXPECT_EQ(hiddenBeside(other), QStringList());
                }
            }
        }
    }
}

// The store itself puts a missing package back on its first pass and opens it.
TEST_F(CrashRecovery, AStoreOpeningAMissingPackageTakesBackTheWholeCopy)
{
    VHItemPtr note;
    {
        std::lock_guard locked(*store->database);
        note = VHItem::itemWithTitle(QStringLiteral("kept"), VHItemTypeNote);
        note->setParentItem(folderOfType(*store->database, VHFolderTypeNotes));
        ASSERT_TRUE(note->parentItem());
        ASSERT_TRUE(store->database->saveItem(note));
    }
    store.reset();
    // Killed between the two renames of a restore: the old package aside, the
    // new one still hidden, nothing under the package's name.
    const QString aside = QFileInfo(package).absolutePath() + QStringLiteral("/.Kelva.klvdb.replaced-")
                          + VHUtils::generateUUID() + u'.' + deadTag;
    ASSERT_TRUE(QDir().rename(package, aside));

    TestStore reopened(folder);
    reopened.database->updateCache();
    ASSERT_TRUE(reopened.waitForState(VHDatabaseStateLocked));
    reopened.database->setPassword(password);
    ASSERT_TRUE(reopened.waitForState(VHDatabaseStateLoaded));
    std::lock_guard locked(*reopened.database);
    EXPECT_TRUE(reopened.database->itemWithUID(note->uuid()));
    EXPECT_FALSE(QFileInfo::exists(aside));
}

namespace {

void touch(const QString &path, bool folder = false)
{
    QDir().mkpath(folder ? path : QFileInfo(path).absolutePath());
    if (!folder) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("leftover");
    } else {
        touch(path + QStringLiteral("/inside"));
    }
}

} // namespace

// Ours and stale goes; ours and live stays (this program or the other one);
// anything not of our naming stays, whatever it looks like.
TEST_F(CrashRecovery, TheSweepRemovesOnlyOurLeftoversOfProgramsThatAreGone)
{
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(other.waitForStarted());
    const VHLeftovers::Maker otherMaker{other.processId(), VHLeftovers::startTimeOf(other.processId())};
    ASSERT_NE(otherMaker.start, 0u);
    const QString otherTag = VHLeftovers::tagOf(otherMaker);
    const QString reusedTag = VHLeftovers::tagOf({otherMaker.pid, otherMaker.start + 1}); // same pid, another process
    const QString ownTag = VHLeftovers::makerTag();

    const QString def = VHPackagePaths::defaultFolder(package);
    const QString notes = def + u'/' + folderOfType(*store->database, VHFolderTypeNotes)->uuid();
    const QString beside = QFileInfo(package).absolutePath();
    const QString backups = VHBackups(*store->database).backupsFolder();
    const QString scratch = freshFolder(QStringLiteral("scratch"));
    const QString uuid = VHUtils::generateUUID();

    struct Case
    {
        QString path;
        bool folder;
        bool removed;
    };
    const Case cases[] = {
        // Ours and stale.
        {def + QStringLiteral("/.config.data.%1.Ab12Cd").arg(deadTag), false, true},
        {notes + QStringLiteral("/.kelva-partial-%1.%2").arg(uuid, deadTag), false, true},
        {notes + QStringLiteral("/%1/.kelva-partial-%2.%3").arg(uuid, VHUtils::generateUUID(), deadTag), false, true},
        {beside + QStringLiteral("/.Kelva.klvdb.restoring-%1.%2").arg(uuid, deadTag), true, true},
        {beside + QStringLiteral("/.Kelva.klvdb.removed-%1.%2").arg(uuid, deadTag), true, true},
        {package + QStringLiteral("/hosts/.x.item.%1.Zz9Zz9").arg(deadTag), false, true},
        {backups + QStringLiteral("/.2024-01-02-030405.partial-%1.%2").arg(uuid, deadTag), true, true},
        {scratch + QStringLiteral("/import-%1.%2").arg(uuid, deadTag), true, true},
        {def + QStringLiteral("/.config.data.%1.Qq1Qq1").arg(reusedTag), false, true},
        // Ours and live: this process, and another running one.
        {def + QStringLiteral("/.config.data.%1.Ab12Cd").arg(ownTag), false, false},
        {notes + QStringLiteral("/.kelva-partial-%1.%2").arg(uuid, otherTag), false, false},
        {beside + QStringLiteral("/.Kelva.klvdb.incoming-%1.%2").arg(uuid, otherTag), true, false},
        {scratch + QStringLiteral("/import-%1.%2").arg(VHUtils::generateUUID(), ownTag), true, false},
        // Not ours.
        {def + QStringLiteral("/.syncthing.config.data.tmp"), false, false},
        {notes + QStringLiteral("/.~lock.notes.txt#"), false, false},
        {notes + QStringLiteral("/%1.sync-conflict-20240101-120000-ABCDEFG.item").arg(uuid), false, false},
        {beside + QStringLiteral("/.dropbox.cache"), true, false},
        {beside + QStringLiteral("/.Kelva.klvdb.replaced-%1").arg(uuid), true, false}, // no maker: kept
        {notes + QStringLiteral("/.kelva-partial-%1").arg(uuid), false, false},
        {def + QStringLiteral("/photo.%1").arg(deadTag), false, false}, // not hidden
        {beside + QStringLiteral("/.Other.klvdb.restoring-%1.%2").arg(uuid, deadTag), true, false},
    };
    // The store is closed, and its own sweep at open (on its pool) is over,
    // before anything is left: only the call below may find it.
    store.reset();
    vhStorePool().waitForDone();
    for (const Case &c : cases)
        touch(c.path, c.folder);
    // A folder reached through a link is not the package's: nothing in it goes.
    const QString elsewhere = freshFolder(QStringLiteral("elsewhere"));
    const QString linked = elsewhere + QStringLiteral("/.kelva-partial-%1.%2").arg(uuid, deadTag);
    touch(linked);
    ASSERT_TRUE(QFile::link(elsewhere, notes + u'/' + VHUtils::generateUUID()));

    const QStringList removed = VHLeftoverSweeper::sweep(package, {backups, scratch});
    EXPECT_TRUE(QFileInfo::exists(linked));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(!QFileInfo::exists(c.path), c.removed);
    }
    EXPECT_EQ(removed.size(), std::count_if(std::begin(cases), std::end(cases), [](const Case &c) { return c.removed; }));
    other.kill();
    other.waitForFinished();
}
