// Writes racing the store's reloads: a save, move or delete that completes while
// a pass reads the package is never undone by that pass's merge. Every write
// reported done is in memory after each merge, and on disk afterwards.
#include "support/PeerWriter.h"
#include "support/StoreTestSupport.h"
#include "support/StreamTestSupport.h"
#include "FolderOfType.h"
#include "VHAttachmentStore.h"
#include "VHTypes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const QString password = QStringLiteral("racing reloads");

// What this program's writes left, record by record, and the checks against it.
// Guarded by the store's lock: it changes in the same locked stretch as the write.
struct Expectations
{
    struct Record
    {
        QString title;
        QString parent;
        int children = 0;
    };
    QHash<QString, Record> live;
    QSet<QString> gone;

    void saved(const VHItemPtr &item)
    {
        live.insert(item->uuid(), {item->title(), item->parentItem()->uuid(), int(item->childItems().size())});
        gone.remove(item->uuid());
    }

    // The first record the store has wrong, or empty.
    QString mismatch(VHDatabase &database) const
    {
        std::lock_guard locked(database);
        for (auto it = live.constBegin(); it != live.constEnd(); ++it) {
            const VHItemPtr record = database.recordWithUID(it.key());
            const VHItemPtr parent = record ? record->parentItem() : nullptr;
            if (!record)
                return QStringLiteral("lost %1").arg(it->title);
            if (record->title() != it->title)
                return QStringLiteral("%1 reads %2").arg(it->title, record->title());
            if (!parent || parent->uuid() != it->parent || database.recordWithUID(it->parent) != parent
                || !parent->childItems().contains(record))
                return QStringLiteral("%1 is not in its folder").arg(it->title);
            if (record->childItems().size() != it->children)
                return QStringLiteral("%1 has %2 children").arg(it->title).arg(record->childItems().size());
        }
        for (const QString &uuid : gone) {
            if (database.recordWithUID(uuid))
                return QStringLiteral("deleted %1 came back").arg(uuid);
        }
        return {};
    }
};

// Saves, renames, moves and deletes its own records at random, each write and
// its expectation in one locked stretch, and checks all of them before each write.
class RacingWriter
{
public:
    RacingWriter(VHDatabase &database, Expectations &expected, quint32 seed)
        : m_database(database), m_expected(expected), m_random(seed)
    {
        for (const qint64 type : {VHFolderTypeWebLogins, VHFolderTypeAccounts, VHFolderTypeTrash})
            m_folders.append(folderOfType(database, type));
        m_pictures = folderOfType(database, VHFolderTypePictures);
        m_trash = folderOfType(database, VHFolderTypeTrash);
    }

    void adoptAlbum(const VHItemPtr &album) { m_albums.append(album); }

    // One write; false (with a failure added) when the store refused it.
    bool step()
    {
        std::lock_guard locked(m_database);
        if (const QString problem = m_expected.mismatch(m_database); !problem.isEmpty()) {
            ADD_FAILURE() << "before write " << m_writes << ": " << problem.toStdString();
            return false;
        }
        if (m_database.state() == VHDatabaseStateLoading)
            ++m_duringPass;
        VHError error;
        bool ok = true;
        const int choice = m_mine.size() < 5 ? 0 : m_random.bounded(m_albums.isEmpty() ? 4 : 5);
        switch (choice) {
        case 0: { // a new record
            VHItemPtr item = VHItem::itemWithTitle(QStringLiteral("race %1").arg(m_writes), VHItemTypeWebLogin);
            item->setParentItem(pick(m_folders));
            ok = m_database.saveItem(item, &error);
            if (ok) {
                m_mine.append(item);
                m_expected.saved(item);
            }
            break;
        }
        case 1: { // a new title, saved from a copy as the panes save
            const VHItemPtr record = pick(m_mine);
            VHItemPtr edited = record->copy();
            edited->setTitle(QStringLiteral("renamed %1").arg(m_writes));
            ok = m_database.saveItem(edited, &error);
            if (ok)
                m_expected.saved(record);
            break;
        }
        case 2: { // to another folder
            const VHItemPtr record = pick(m_mine);
            VHItemPtr target = pick(m_folders);
            while (target == record->parentItem())
                target = pick(m_folders);
            ok = m_database.moveItems({record}, target, &error);
            if (ok)
                m_expected.saved(record);
            break;
        }
        case 3: { // gone
            const VHItemPtr record = m_mine.takeAt(m_random.bounded(int(m_mine.size())));
            ok = m_database.deleteItems({record}, &error);
            if (ok) {
                m_expected.live.remove(record->uuid());
                m_expected.gone.insert(record->uuid());
            }
            break;
        }
        default: { // an album with its attachment, between two folders
            const VHItemPtr album = pick(m_albums);
            ok = m_database.moveItems({album}, album->parentItem() == m_trash ? m_pictures : m_trash, &error);
            if (ok)
                m_expected.saved(album);
            break;
        }
        }
        ++m_writes;
        if (!ok)
            ADD_FAILURE() << "write " << m_writes << " failed: " << error.toString().toStdString();
        return ok;
    }

    int writes() const { return m_writes; }
    int duringPass() const { return m_duringPass; }

private:
    VHItemPtr pick(const VHItemList &list) { return list.at(m_random.bounded(int(list.size()))); }

    VHDatabase &m_database;
    Expectations &m_expected;
    QRandomGenerator m_random;
    VHItemList m_folders;
    VHItemPtr m_pictures;
    VHItemPtr m_trash;
    VHItemList m_mine;
    VHItemList m_albums;
    int m_writes = 0;
    int m_duringPass = 0;
};

// Checks the expectations after every run of the update thread, on that thread,
// before another run can start.
class MergeChecker
{
public:
    MergeChecker(VHDatabase &database, const Expectations &expected)
    {
        m_connection = QObject::connect(&database, &VHDatabase::updated, &database, [&database, &expected, this] {
            const QString problem = expected.mismatch(database);
            ++m_checks;
            if (!problem.isEmpty() && m_firstProblem.isEmpty())
                m_firstProblem = problem;
        }, Qt::DirectConnection);
    }
    ~MergeChecker() { QObject::disconnect(m_connection); }
    MergeChecker(const MergeChecker &) = delete;
    MergeChecker &operator=(const MergeChecker &) = delete;

    int checks() const { return m_checks.load(); }
    // Read once the store is idle.
    QString firstProblem() const { return m_firstProblem; }

private:
    QMetaObject::Connection m_connection;
    std::atomic<int> m_checks{0};
    QString m_firstProblem;
};

class ReloadRace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = freshDatabase(QStringLiteral("race"), password);
        store = std::make_unique<TestStore>(folder, 1);
        store->database->setPassword(password);
        ASSERT_TRUE(store->waitForState(VHDatabaseStateLoaded));

        // Enough records that a pass takes a while, and albums whose attachments
        // move with them.
        VHItemPtr logins = folderOfType(*store->database, VHFolderTypeWebLogins);
        VHItemList filler;
        for (int i = 0; i < 300; ++i) {
            VHItemPtr item = VHItem::itemWithTitle(QStringLiteral("filler %1").arg(i), VHItemTypeWebLogin);
            item->setParentItem(logins);
            filler.append(item);
        }
        VHError error;
        ASSERT_TRUE(store->database->saveItems(filler, &error)) << error.toString().toStdString();
        const QString sources = folder + QStringLiteral("/sources");
        ASSERT_TRUE(QDir().mkpath(sources));
        const VHItemPtr pictures = folderOfType(*store->database, VHFolderTypePictures);
        for (int i = 0; i < 3; ++i) {
            VHItemPtr album = VHItem::itemWithTitle(QStringLiteral("album %1").arg(i), VHItemTypeImages);
            album->setParentItem(pictures);
            ASSERT_TRUE(store->database->saveItem(album, &error));
            const QString fileName = QStringLiteral("photo%1.jpg").arg(i);
            writeFile(sources + u'/' + fileName, QByteArray(2000, char('a' + i)));
            VHItemPtr photo = VHItem::itemWithTitle(fileName, 0);
            photo->setDataValue(QStringLiteral("fileName"), fileName);
            photo->setDataValue(QStringLiteral("fileOrigin"), sources);
            photo->setParentItem(album);
            ASSERT_TRUE(VHAttachmentStore(*store->database).saveDataItems({photo}, nullptr, &error));
            albums.append(album);
        }
        store->database->updateCache();
        ASSERT_TRUE(store->waitIdle());
        std::lock_guard locked(*store->database);
        for (const VHItemPtr &album : std::as_const(albums)) {
            ASSERT_EQ(album->childItems().size(), 1);
            expected.saved(album);
        }
    }

    // A second store opened on the package: what the files say.
    void expectOnDisk()
    {
        TestStore reader(folder);
        reader.database->setPassword(password);
        ASSERT_TRUE(reader.waitForState(VHDatabaseStateLoaded));
        EXPECT_EQ(expected.mismatch(*reader.database).toStdString(), "");
    }

    QString folder;
    std::unique_ptr<TestStore> store;
    VHItemList albums;
    Expectations expected;
};

TEST_F(ReloadRace, WritesDuringPassesSurviveEveryMerge)
{
    MergeChecker checker(*store->database, expected);
    RacingWriter writer(*store->database, expected, 1414);
    for (const VHItemPtr &album : std::as_const(albums))
        writer.adoptAlbum(album);

    // Passes back to back, each one asked for while the last may still run.
    std::atomic<bool> stop{false};
    std::thread pump([&] {
        QRandomGenerator random(7);
        while (!stop.load()) {
            store->database->updateCache();
            QThread::usleep(random.bounded(500, 4000));
        }
    });
    QRandomGenerator pauses(99);
    for (int i = 0; i < 400 && writer.step(); ++i)
        QThread::usleep(pauses.bounded(0, 3000));
    stop.store(true);
    pump.join();
    ASSERT_TRUE(store->waitIdle());

    EXPECT_EQ(checker.firstProblem().toStdString(), "");
    EXPECT_EQ(expected.mismatch(*store->database).toStdString(), "");
    // The race took place: writes landed while a pass was reading, and merges followed.
    EXPECT_GT(writer.duringPass(), 0);
    EXPECT_GT(checker.checks(), 0);
    expectOnDisk();
}

TEST_F(ReloadRace, AnotherProgramWritingMeanwhileLosesNothingEither)
{
    MergeChecker checker(*store->database, expected);
    RacingWriter writer(*store->database, expected, 2718);
    for (const VHItemPtr &album : std::as_const(albums))
        writer.adoptAlbum(album);

    // The peer's saves are what start our passes here.
    PeerWriter peer(folder, password, 2.0);
    ASSERT_TRUE(peer.waitReady());
    QRandomGenerator pauses(5);
    QElapsedTimer meanwhile;
    meanwhile.start();
    while (meanwhile.elapsed() < 2000 && writer.step())
        QThread::usleep(pauses.bounded(500, 5000));
    const QStringList saved = peer.finish();
    ASSERT_GE(saved.size(), 3);
    ASSERT_TRUE(store->waitSettled());

    EXPECT_EQ(checker.firstProblem().toStdString(), "");
    EXPECT_EQ(expected.mismatch(*store->database).toStdString(), "");
    {
        std::lock_guard locked(*store->database);
        for (const QString &uuid : saved)
            EXPECT_TRUE(store->database->recordWithUID(uuid)) << "the peer's " << uuid.toStdString();
    }
    EXPECT_GT(writer.writes(), 0);
    expectOnDisk();
}

TEST(PeerWriter, Run)
{
    if (!PeerWriter::isPeer())
        GTEST_SKIP() << "runs only as the peer of another test";
    PeerWriter::runPeer();
}

} // namespace
