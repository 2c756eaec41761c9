// The store's states and notifications as passes run, with two stores on one
// package standing in for the two programs where a test needs a peer.
#include "support/StoreTestSupport.h"
#include "FolderOfType.h"
#include "VHConfigFile.h"
#include "VHPackagePaths.h"
#include "VHTypes.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <future>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString password = QStringLiteral("correct horse");

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<int> states(std::initializer_list<int> list)
{
    return QList<int>(list);
}

} // namespace

TEST(UpdateThread, UnlockingLoadsOnceAndAnnouncesOneUpdate)
{
    const QString folder = freshDatabase(QStringLiteral("unlock"), password);
    TestStore store(folder);
    store.database->updateCache();
    ASSERT_TRUE(store.waitForState(VHDatabaseStateLocked));
    EXPECT_EQ(store.recorder->states(), states({VHDatabaseStateLocked}));
    EXPECT_EQ(store.recorder->hostUpdates(), 1);

    store.recorder->clear();
    store.database->setPassword(password);
    ASSERT_TRUE(store.waitForState(VHDatabaseStateLoaded));
    EXPECT_EQ(store.recorder->states(),
              states({VHDatabaseStateUnlocked, VHDatabaseStateLoading, VHDatabaseStateLoaded}));
    EXPECT_EQ(store.recorder->updates(), 1);
    std::lock_guard locked(*store.database);
    EXPECT_EQ(store.database->folderItems().size(), 9);
}

// Whoever sees the store idle may count on having heard all the run announced:
// listeners that take their time must have run before busy() turns false.
TEST(UpdateThread, AnIdleStoreHasAnnouncedItsWholeRun)
{
    const QString folder = freshDatabase(QStringLiteral("announced"), password);
    TestStore store(folder);
    std::atomic<bool> heardUpdate{false}, heardIdle{false};
    QObject::connect(store.database.get(), &VHDatabase::updated, store.database.get(), [&] {
        QThread::msleep(100);
        heardUpdate = true;
    }, Qt::DirectConnection);
    QObject::connect(store.database.get(), &VHDatabase::busyStateChanged, store.database.get(), [&](bool busy) {
        if (busy)
            return;
        QThread::msleep(100);
        heardIdle = true;
    }, Qt::DirectConnection);
    store.database->setPassword(password);
    ASSERT_TRUE(store.waitForState(VHDatabaseStateLoaded));
    EXPECT_TRUE(heardUpdate);
    EXPECT_TRUE(heardIdle);
    EXPECT_EQ(store.recorder->updates(), 1);
    EXPECT_EQ(store.recorder->runs(), 1);
}

TEST(UpdateThread, WrongPasswordIsDroppedAndTheRightOneUnlocks)
{
    const QString folder = freshDatabase(QStringLiteral("wrong"), password);
    TestStore store(folder);
    store.database->setPassword(QStringLiteral("not it"));
    ASSERT_TRUE(store.waitForState(VHDatabaseStateWrongPassword));
    EXPECT_EQ(store.recorder->states(), states({VHDatabaseStateLocked, VHDatabaseStateWrongPassword}));
    EXPECT_TRUE(store.database->getPassword().isNull());
    EXPECT_FALSE(store.database->validatePassword(QStringLiteral("not it")));
    EXPECT_TRUE(store.database->lastError().isNull());

    store.recorder->clear();
    store.database->setPassword(password);
    ASSERT_TRUE(store.waitForState(VHDatabaseStateLoaded));
    EXPECT_EQ(store.recorder->states(),
              states({VHDatabaseStateUnlocked, VHDatabaseStateLoading, VHDatabaseStateLoaded}));
}

// The key is derived without the store's lock: meanwhile readers get the lock,
// and a lock or another password given meanwhile wins over the key just derived.
TEST(UpdateThread, KeyIsDerivedWithoutTheLockAndWhatChangedMeanwhileWins)
{
    struct Case
    {
        const char *name;
        std::function<void(VHDatabase &)> meanwhile;
        VHDatabaseState end;
        bool keyInForce;
    };
    const Case cases[] = {
        {"nothing", [](VHDatabase &) {}, VHDatabaseStateLoaded, true},
        {"locked", [](VHDatabase &db) { db.setPassword(QString()); }, VHDatabaseStateLocked, false},
        {"another password", [](VHDatabase &db) { db.setPassword(QStringLiteral("not it")); },
         VHDatabaseStateWrongPassword, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = freshDatabase(QStringLiteral("derive"), password);
        VHDatabase *database = nullptr;
        std::atomic<int> derivations{0};
        std::atomic<bool> readerGotTheLock{false};
        std::atomic<int> stateSeenByReader{-1};
        TestStore store(folder, 50, [&](VHDatabase::Environment &environment) {
            environment.derivingKey = [&] {
                if (derivations++ != 0)
                    return;
                // Another thread takes the lock while this pass derives.
                auto reader = std::async(std::launch::async, [&] {
                    std::lock_guard locked(*database);
                    stateSeenByReader = database->state();
                });
                readerGotTheLock = reader.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
                c.meanwhile(*database);
            };
        });
        database = store.database.get();
        store.database->updateCache();
        ASSERT_TRUE(store.waitForState(VHDatabaseStateLocked));
        store.database->setPassword(password);
        ASSERT_TRUE(waitFor([&] { return derivations.load() >= 1; }));
        ASSERT_TRUE(store.waitSettled());
        EXPECT_TRUE(readerGotTheLock.load());
        EXPECT_EQ(stateSeenByReader.load(), VHDatabaseStateLocked);
        EXPECT_EQ(store.database->state(), c.end);
        EXPECT_EQ(store.crypto->hasMasterKey(), c.keyInForce);
    }
}

TEST(UpdateThread, SamePasswordTwiceCostsOnePassAndNilLocks)
{
    const QString folder = freshDatabase(QStringLiteral("same"), password);
    TestStore store(folder);
    store.database->setPassword(password);
    ASSERT_TRUE(store.waitForState(VHDatabaseStateLoaded));
    store.recorder->clear();
    store.database->setPassword(password);
    QThread::msleep(200);
    EXPECT_EQ(store.recorder->runs(), 0);

    store.database->setPassword(QString());
    // Set before the call returns; the pass it asks for may already have moved
    // the state on, so the first recorded state is checked, not the current one.
    EXPECT_EQ(store.recorder->states().value(0), VHDatabaseStateConfigChanged);
    ASSERT_TRUE(store.waitForState(VHDatabaseStateLocked));
    EXPECT_EQ(store.recorder->states(),
              states({VHDatabaseStateConfigChanged, VHDatabaseStateNone, VHDatabaseStateLocked}));
    EXPECT_FALSE(store.database->validatePassword(password));
}

TEST(UpdateThread, ManyRequestsDuringAPassCostExactlyOneMorePass)
{
    const QString folder = freshDatabase(QStringLiteral("coalesce"), password);
    TestStore store(folder);
    store.database->setPassword(password);
    ASSERT_TRUE(store.waitForState(VHDatabaseStateLoaded));
    store.recorder->clear();

    std::atomic<bool> fired{false};
    QObject::connect(store.database.get(), &VHDatabase::stateChanged, store.database.get(), [&](int state) {
        if (state == VHDatabaseStateLoading && !fired.exchange(true)) {
            for (int i = 0; i < 10; ++i)
                store.database->updateCache();
        }
    }, Qt::DirectConnection);
    store.database->updateCache();
    ASSERT_TRUE(waitFor([&] { return store.recorder->runs() == 1; }));
    QThread::msleep(200);
    EXPECT_EQ(store.recorder->runs(), 1);
    EXPECT_EQ(store.recorder->states(), states({VHDatabaseStateLoading, VHDatabaseStateLoaded,
                                                VHDatabaseStateLoading, VHDatabaseStateLoaded}));
    EXPECT_EQ(store.recorder->updates(), 1);
}

// Another program writes all the time, so the run never ends: each pass
// announces what it entered before the pause that follows it, and the writes
// made meanwhile wait for the next pass and its one announcement. The pauses
// are the test's own (the sleep seam): no real time passes between passes.
TEST(UpdateThread, AStreamOfWritesIsAnnouncedPassByPassNotWhenItStops)
{
    const QString folder = freshDatabase(QStringLiteral("stream"), password);
    std::atomic<bool> streaming{false};
    QMutex seen;
    QList<int> updatesAtPause; // announcements made when each pause began
    QList<int> pauses;
    StoreRecorder *recorder = nullptr;
    TestStore mine(folder, 50, [&](VHDatabase::Environment &environment) {
        environment.sleep = [&](int ms) {
            if (!streaming.load())
                return;
            QMutexLocker locker(&seen);
            updatesAtPause.append(recorder->updates());
            pauses.append(ms);
        };
    });
    recorder = mine.recorder.get();
    TestStore peer(folder);
    mine.database->setPassword(password);
    peer.database->setPassword(password);
    ASSERT_TRUE(mine.waitForState(VHDatabaseStateLoaded));
    ASSERT_TRUE(peer.waitForState(VHDatabaseStateLoaded));
    const VHItemPtr notes = folderOfType(*peer.database, VHFolderTypeNotes);
    ASSERT_TRUE(mine.waitSettled());

    // Two writes and two requests while each of the first three passes reads.
    constexpr int streamedPasses = 3;
    std::atomic<int> loading{0};
    QStringList written;
    QObject::connect(mine.database.get(), &VHDatabase::stateChanged, mine.database.get(), [&](int state) {
        if (state != VHDatabaseStateLoading || !streaming.load() || loading++ >= streamedPasses)
            return;
        for (int i = 0; i < 2; ++i) {
            VHItemPtr note = VHItem::itemWithTitle(QStringLiteral("streamed"), VHItemTypeNote);
            note->setParentItem(notes);
            EXPECT_TRUE(peer.database->saveItem(note));
            written.append(note->uuid());
            mine.database->updateCache();
        }
    }, Qt::DirectConnection);
    mine.recorder->clear();
    streaming = true;
    mine.database->updateCache();
    ASSERT_TRUE(waitFor([&] { return mine.recorder->runs() >= 1; }));
    ASSERT_TRUE(mine.waitSettled());
    streaming = false;

    QMutexLocker locker(&seen);
    ASSERT_GE(updatesAtPause.size(), streamedPasses);
    // The first pass's writes were announced before the first pause, and each
    // later pass's before the next one.
    for (int i = 0; i < streamedPasses; ++i)
        EXPECT_GE(updatesAtPause.at(i), i + 1) << "pause " << i;
    // A pause is what is left of the pass pause, so never longer than it.
    for (const int ms : std::as_const(pauses))
        EXPECT_LE(ms, 50);
    std::lock_guard locked(*mine.database);
    for (const QString &uuid : std::as_const(written))
        EXPECT_TRUE(mine.database->itemWithUID(uuid)) << qPrintable(uuid);
}

TEST(UpdateThread, StoreWithoutStorageTypeNeverRuns)
{
    VHDatabase::Environment environment;
    environment.sharedContainer = freshFolder(QStringLiteral("untyped"));
    VHDatabase database(environment);
    StoreRecorder recorder(database);
    database.updateCache();
    QThread::msleep(100);
    EXPECT_EQ(recorder.runs(), 0);
    EXPECT_TRUE(recorder.states().isEmpty());
}

TEST(UpdateThread, PasswordChangedByThePeerLocksThisStoreAndLeavesItemFilesAlone)
{
    const QString folder = freshDatabase(QStringLiteral("peerpw"), password);
    TestStore mine(folder);
    TestStore peer(folder);
    for (TestStore *store : {&mine, &peer}) {
        store->database->setPassword(password);
        ASSERT_TRUE(store->waitForState(VHDatabaseStateLoaded));
    }
    const QString defaultFolder = VHPackagePaths::defaultFolder(mine.package());
    QHash<QString, QByteArray> before;
    for (const QString &name : QDir(defaultFolder).entryList({QStringLiteral("*.item")}))
        before.insert(name, fileBytes(defaultFolder + u'/' + name));
    ASSERT_EQ(before.size(), 9);

    mine.recorder->clear();
    peer.recorder->clear();
    VHError error;
    ASSERT_TRUE(peer.database->changePassword(password, QStringLiteral("new one"), &error));
    ASSERT_TRUE(waitFor([&] { return mine.database->state() == VHDatabaseStateLocked && !mine.database->busy(); }));
    EXPECT_EQ(mine.recorder->states(), states({VHDatabaseStateConfigChanged, VHDatabaseStateLocked}));
    EXPECT_TRUE(mine.database->getPassword().isNull());
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        EXPECT_EQ(fileBytes(defaultFolder + u'/' + it.key()), it.value()) << it.key().toStdString();

    // The peer's own write does not lock the peer.
    peer.database->updateCache();
    ASSERT_TRUE(peer.waitIdle());
    EXPECT_EQ(peer.database->state(), VHDatabaseStateLoaded);
    EXPECT_FALSE(peer.recorder->states().contains(VHDatabaseStateConfigChanged));

    mine.database->setPassword(QStringLiteral("new one"));
    EXPECT_TRUE(mine.waitForState(VHDatabaseStateLoaded));
}

TEST(UpdateThread, RemovedPackageIsDeclaredDeleted)
{
    const QString folder = freshDatabase(QStringLiteral("removed"), password);
    TestStore store(folder);
    store.database->setPassword(password);
    ASSERT_TRUE(store.waitForState(VHDatabaseStateLoaded));
    ASSERT_TRUE(QDir(store.package()).removeRecursively());
    ASSERT_TRUE(store.waitForState(VHDatabaseStateDeleted));
    EXPECT_TRUE(store.database->getPassword().isNull());
    EXPECT_TRUE(store.database->isPackageMissing());

    store.database->updateCache();
    ASSERT_TRUE(store.waitIdle());
    EXPECT_EQ(store.database->state(), VHDatabaseStateDeleted);
}

// The user moves the database away, or the folder it is in, or one above that
// (a sync client's folder renamed, say), and back. The store notices each way
// promptly and by itself: it says where the database was, takes nothing more
// from memory (the password goes, saves are refused as missing), and reads it
// again once it is back.
TEST(UpdateThread, ADatabaseMovedAwayIsMissingUntilItIsBack)
{
    struct Case
    {
        const char *name;
        int levelsUp; // 0: the package itself, 1: the folder holding it, 2: the one above that
    };
    const Case cases[] = {{"package", 0}, {"its folder", 1}, {"the folder above", 2}};
    // Prompt: the watches tell at once. Only a sanitizer build on a loaded
    // machine comes near this; a poll that only a later request runs never does.
    constexpr int promptlyMs = 15000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = freshFolder(QStringLiteral("moved-away")) + QStringLiteral("/sync/kelva");
        createDatabase(folder, password);
        TestStore store(folder);
        store.database->setPassword(password);
        ASSERT_TRUE(store.waitForState(VHDatabaseStateLoaded));
        const QString package = store.package();
        QString moved = package;
        for (int i = 0; i < c.levelsUp; ++i)
            moved = QFileInfo(moved).path();
        const QString away = moved + QStringLiteral("-away");
        ASSERT_TRUE(QDir().rename(moved, away));

        ASSERT_TRUE(store.waitForState(VHDatabaseStateDeleted, promptlyMs));
        EXPECT_TRUE(store.database->isPackageMissing());
        EXPECT_TRUE(store.database->getPassword().isNull());
        const VHError missing = store.database->lastError();
        EXPECT_EQ(missing.code, VHDatabase::DatabaseMissing);
        EXPECT_EQ(missing.description, QStringLiteral("The database at %1 is missing").arg(package));
        VHItemPtr note = VHItem::itemWithTitle(QStringLiteral("written while away"), VHItemTypeNote);
        note->setParentItem(folderOfType(*store.database, VHFolderTypeNotes));
        VHError refused;
        EXPECT_FALSE(store.database->saveItem(note, &refused));
        EXPECT_EQ(refused.code, VHDatabase::DatabaseMissing) << refused.toString().toStdString();

        ASSERT_TRUE(QDir().rename(away, moved));
        ASSERT_TRUE(store.waitForState(VHDatabaseStateLocked, promptlyMs));
        EXPECT_FALSE(store.database->isPackageMissing());
        store.database->setPassword(password);
        ASSERT_TRUE(store.waitForState(VHDatabaseStateLoaded));
        EXPECT_FALSE(QFileInfo::exists(away));
    }
}

// A database made anew where one was found gone (the set-up assistant, or a
// first run the helper looked at too early) is read on the next pass, as
// another database; a damaged key file there is an error, as anywhere.
TEST(UpdateThread, PackageMadeAgainWhereOneWasGoneIsReadAfresh)
{
    const QString folder = freshFolder(QStringLiteral("made-again"));
    createDatabase(folder, password);
    TestStore store(folder);
    store.database->setPassword(password);
    ASSERT_TRUE(store.waitForState(VHDatabaseStateLoaded));
    QSet<QString> oldFolders;
    {
        std::lock_guard locked(*store.database);
        for (const VHItemPtr &item : store.database->folderItems())
            oldFolders.insert(item->uuid());
    }
    ASSERT_TRUE(QDir(store.package()).removeRecursively());
    ASSERT_TRUE(store.waitForState(VHDatabaseStateDeleted));

    const QString another = QStringLiteral("another horse");
    createDatabase(folder, another);
    store.database->updateCache();
    ASSERT_TRUE(store.waitForState(VHDatabaseStateLocked));
    store.database->setPassword(password);
    ASSERT_TRUE(store.waitForState(VHDatabaseStateWrongPassword));
    store.database->setPassword(another);
    ASSERT_TRUE(store.waitForState(VHDatabaseStateLoaded));
    {
        std::lock_guard locked(*store.database);
        const VHItemList folders = store.database->folderItems();
        EXPECT_EQ(folders.size(), 9);
        for (const VHItemPtr &item : folders)
            EXPECT_FALSE(oldFolders.contains(item->uuid())) << item->title().toStdString();
    }

    ASSERT_TRUE(QDir(store.package()).removeRecursively());
    ASSERT_TRUE(store.waitForState(VHDatabaseStateDeleted));
    const QString config = VHPackagePaths::configFile(store.package());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(config).path()));
    QFile damaged(config);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a key file");
    damaged.close();
    store.database->updateCache();
    ASSERT_TRUE(store.waitForState(VHDatabaseStateError));
    EXPECT_EQ(store.database->lastError().code, VHDatabase::KeyFileDamaged);
}

TEST(UpdateThread, FailedReloadKeepsTheRecordsAndRecoversOnTheNextPass)
{
    const QString folder = freshDatabase(QStringLiteral("failed"), password);
    TestStore store(folder);
    store.database->setPassword(password);
    ASSERT_TRUE(store.waitForState(VHDatabaseStateLoaded));
    VHItemPtr folderRecord;
    {
        std::lock_guard locked(*store.database);
        folderRecord = store.database->folderItems().first();
    }
    store.recorder->clear();
    {
        // No file can be opened, so the folders cannot be listed. The limit is the
        // lowest free descriptor: those already open stay usable. One log line first,
        // so the sanitizers check the logging types while they can still open a pipe.
        qWarning() << QStringLiteral("no file can be opened from here on");
        const int lowestFree = ::dup(0);
        ASSERT_GE(lowestFree, 0);
        ::close(lowestFree);
        ScopedLimit noFiles(RLIMIT_NOFILE, static_cast<unsigned long>(lowestFree));
        store.database->updateCache();
        ASSERT_TRUE(store.waitForState(VHDatabaseStateError));
    }
    EXPECT_FALSE(store.database->lastError().isNull());
    EXPECT_EQ(store.recorder->updates(), 0);
    {
        std::lock_guard locked(*store.database);
        EXPECT_EQ(store.database->folderItems().size(), 9);
        EXPECT_EQ(store.database->recordWithUID(folderRecord->uuid()), folderRecord);
    }

    store.recorder->clear();
    store.database->updateCache();
    ASSERT_TRUE(store.waitForState(VHDatabaseStateLoaded));
    EXPECT_EQ(store.recorder->states(),
              states({VHDatabaseStateUnlocked, VHDatabaseStateLoading, VHDatabaseStateLoaded}));
    EXPECT_TRUE(store.database->lastError().isNull());
    EXPECT_EQ(store.recorder->updates(), 1);
}

// A record file cut short, overwritten with other bytes or emptied is counted
// as unreadable at the load, with the records below a folder that cannot be
// read; the files stay as they are, and the count follows another program
// that mends or damages a file while the store is open.
TEST(UpdateThread, DamagedRecordFilesAreCountedAndKept)
{
    const QString folder = freshDatabase(QStringLiteral("damaged"), password);
    TestStore store(folder);
    store.database->setPassword(password);
    ASSERT_TRUE(store.waitForState(VHDatabaseStateLoaded));
    EXPECT_EQ(store.database->unreadableRecords(), 0);
    VHItemPtr logins, notes;
    QList<VHItemPtr> items;
    {
        std::lock_guard locked(*store.database);
        logins = store.database->folderItems().at(0);
        notes = store.database->folderItems().at(1);
    }
    for (const auto &[title, folderRecord] :
        { std::pair { "Bank", logins }, { "Mail", logins }, { "Shop", logins }, { "Note", notes } }) {
        const VHItemPtr item = VHItem::itemWithTitle(QString::fromUtf8(title), VHItemTypeWebLogin);
        item->setParentItem(folderRecord);
        ASSERT_TRUE(store.database->saveItem(item));
        items.append(item);
    }
    const auto fileOf = [&](const VHItemPtr &record) -> QString {
        return *VHPackagePaths::recordBase(store.package(), *record) + QStringLiteral(".item");
    };
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    const QString bank = fileOf(items.at(0));
    const QByteArray bankBytes = fileBytes(bank);

    store.database->setPassword(QString());
    ASSERT_TRUE(store.waitIdle());
    // Bank cut short, Mail random bytes, the notes folder's own record emptied:
    // its item cannot be shown either.
    write(bank, bankBytes.left(bankBytes.size() / 2));
    write(fileOf(items.at(1)), QByteArray(300, '\x5a'));
    write(fileOf(notes), QByteArray());
    QHash<QString, QByteArray> damaged;
    for (const QString &path : { bank, fileOf(items.at(1)), fileOf(notes), fileOf(items.at(3)) })
        damaged.insert(path, fileBytes(path));
    store.database->setPassword(password);
    ASSERT_TRUE(store.waitForState(VHDatabaseStateLoaded));
    EXPECT_EQ(store.database->unreadableRecords(), 4);
    {
        std::lock_guard locked(*store.database);
        EXPECT_FALSE(store.database->itemWithUID(items.at(0)->uuid()));
        EXPECT_FALSE(store.database->itemWithUID(items.at(1)->uuid()));
        EXPECT_TRUE(store.database->itemWithUID(items.at(2)->uuid()));
        EXPECT_EQ(store.database->folderItems().size(), 8);
    }
    for (auto it = damaged.constBegin(); it != damaged.constEnd(); ++it)
        EXPECT_EQ(fileBytes(it.key()), it.value()) << it.key().toStdString();

    // Another program puts Bank back, then damages Shop.
    write(bank, bankBytes);
    ASSERT_TRUE(waitFor([&] { return store.database->unreadableRecords() == 3; }));
    write(fileOf(items.at(2)), QByteArray(100, '\x01'));
    ASSERT_TRUE(waitFor([&] { return store.database->unreadableRecords() == 4; }));
    ASSERT_TRUE(store.waitSettled());
    std::lock_guard locked(*store.database);
    EXPECT_TRUE(store.database->itemWithUID(items.at(0)->uuid()));
    EXPECT_FALSE(store.database->itemWithUID(items.at(2)->uuid()));
}
