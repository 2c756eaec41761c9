// Two real programs on one package: this test process and kelva-bench.
#include "support/BenchProcess.h"
#include "support/StoreTestSupport.h"
#include "FolderOfType.h"
#include "VHPackagePaths.h"
#include "VHTypes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QString password = QStringLiteral("two programs");

// Arguments shared by the bench runs here; the command name goes in front and its own options
// behind. Pass pw only once the database no longer opens with the initial password.
QStringList common(const QString &folder, const QString &pw = password)
{
    return {QStringLiteral("--folder"), folder, QStringLiteral("--password"), pw};
}

// Maps the full path of each .item file, subfolders included, to its bytes. Comparing two such
// snapshots shows changed, added and removed files alike; a file that cannot be opened is left
// out.
QHash<QString, QByteArray> itemFiles(const QString &package)
{
    QHash<QString, QByteArray> files;
    QDirIterator it(VHPackagePaths::defaultFolder(package), {QStringLiteral("*.item")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            files.insert(file.fileName(), file.readAll());
    }
    return files;
}

} // namespace

TEST(TwoProcesses, ThePeersSavesArriveAndOurOwnDoNotComeBack)
{
    const QString folder = freshFolder(QStringLiteral("peer"));
    BenchProcess create;
    // The package must exist before the store opens it, so this run has to finish first.
    ASSERT_EQ(create.run(QStringList{QStringLiteral("create")} + common(folder)
                         + QStringList{QStringLiteral("--items"), QStringLiteral("20")}),
              0)
        << create.errors().toStdString();

    TestStore store(folder);
    store.database->setPassword(password);
    ASSERT_TRUE(store.waitForState(VHDatabaseStateLoaded));
    // Forget what the load announced, so that the update awaited below can only come from later
    // changes.
    store.recorder->clear();

    BenchProcess add;
    // One JSON object per line. The uuids printed in return are taken to be in the same order:
    // uuids[0] is the web login, uuids[1] the record with dateCreated 5.
    const QByteArray input = "{\"title\":\"from the peer 1\",\"type\":1001,\"folder\":1}\n"
                             "{\"title\":\"from the peer 2\",\"type\":5001,\"folder\":4,\"dateCreated\":5}\n";
    ASSERT_EQ(add.run(QStringList{QStringLiteral("add")} + common(folder), input), 0) << add.errors().toStdString();
    const QList<QByteArray> uuids = add.lines();
    ASSERT_EQ(uuids.size(), 2);
    // Waits for the second record only; the first is then looked up without further waiting. The
    // lock is taken anew on each try, so the store can enter records in between.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard locked(*store.database);
        return store.database->itemWithUID(QString::fromUtf8(uuids[1])) != nullptr;
    }));
    {
        std::lock_guard locked(*store.database);
        const VHItemPtr first = store.database->itemWithUID(QString::fromUtf8(uuids[0]));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->title(), QStringLiteral("from the peer 1"));
        EXPECT_EQ(first->parentItem()->type(), VHFolderTypeWebLogins);
        EXPECT_EQ(store.database->itemWithUID(QString::fromUtf8(uuids[1]))->dateCreated(), 5);
    }
    // Waited for, since a record can be found before its update has been announced.
    EXPECT_TRUE(waitFor([&] { return store.recorder->updates() >= 1; }));

    // Our own save: the peer reads it, and it does not come back to us.
    ASSERT_TRUE(store.waitSettled());
    // Only after settling: a late pass over the peer's files would otherwise count as a run caused
    // by our own save.
    store.recorder->clear();
    VHItemPtr mine = VHItem::itemWithTitle(QStringLiteral("made here"), 5001);
    mine->setParentItem(folderOfType(*store.database, VHFolderTypeNotes));
    VHError error;
    ASSERT_TRUE(store.database->saveItem(mine, &error));
    BenchProcess dump;
    // No wait after saveItem: the record must be on disk by the time it returns.
    ASSERT_EQ(dump.run(QStringList{QStringLiteral("dump")} + common(folder)), 0);
    const QList<QJsonObject> records = dump.jsonLines();
    // 9 folders, 20 items from create, 2 from add and our own one: 32 records.
    EXPECT_EQ(records.size(), 9 + 20 + 2 + 1);
    EXPECT_TRUE(std::any_of(records.cbegin(), records.cend(), [&](const QJsonObject &r) {
        return r.value(QStringLiteral("uuid")).toString() == mine->uuid()
               && r.value(QStringLiteral("parent")).toString() == mine->parentItem()->uuid();
    }));
    // That nothing happens cannot be waited for, so the store gets 300 ms in which a pass over its
    // own write would show.
    QThread::msleep(300);
    EXPECT_EQ(store.recorder->runs(), 0);
}

TEST(TwoProcesses, APasswordChangeHereLocksThePeerAndLeavesItemFilesAlone)
{
    const QString folder = freshFolder(QStringLiteral("pwpeer"));
    BenchProcess create;
    ASSERT_EQ(create.run(QStringList{QStringLiteral("create")} + common(folder)
                         + QStringList{QStringLiteral("--items"), QStringLiteral("10")}),
              0);
    TestStore store(folder);
    store.database->setPassword(password);
    ASSERT_TRUE(store.waitForState(VHDatabaseStateLoaded));
    const QHash<QString, QByteArray> before = itemFiles(store.package());

    BenchProcess watch;
    // Unlike run, start returns while the program is still going, so the peer has the database
    // open when the password changes.
    ASSERT_TRUE(watch.start(QStringList{QStringLiteral("watch")} + common(folder)
                            + QStringList{QStringLiteral("--seconds"), QStringLiteral("30"),
                                          QStringLiteral("--states"), QStringLiteral("1")}));
    // The peer must have loaded first; the change is meant to meet an open database.
    ASSERT_TRUE(watch.waitForLine([](const QJsonObject &o) { return o.contains(QStringLiteral("items")); }));

    VHError error;
    ASSERT_TRUE(store.database->changePassword(password, QStringLiteral("changed"), &error));
    // A line without a state reads as -1, not as toInt's usual 0, which could pass for a real
    // state.
    ASSERT_TRUE(watch.waitForLine([](const QJsonObject &o) {
        return o.value(QStringLiteral("state")).toInt(-1) == VHDatabaseStateConfigChanged;
    }));
    // Looks at all lines so far, not just the one handed in, because order matters: Locked counts
    // only after the first ConfigChanged. Until that one appears, the range is empty and the
    // answer false.
    ASSERT_TRUE(watch.waitForLine([&](const QJsonObject &) {
        const QList<QJsonObject> lines = watch.jsonLines();
        const auto changed = std::find_if(lines.cbegin(), lines.cend(), [](const QJsonObject &o) {
            return o.value(QStringLiteral("state")).toInt(-1) == VHDatabaseStateConfigChanged;
        });
        return std::any_of(changed, lines.cend(), [](const QJsonObject &o) {
            return o.value(QStringLiteral("state")).toInt(-1) == VHDatabaseStateLocked;
        });
    }));
    EXPECT_EQ(itemFiles(store.package()), before);

    BenchProcess oldPassword;
    // A new process has only the files to go by, so this checks the key written to disk, not the
    // state of the open store.
    EXPECT_EQ(oldPassword.run(QStringList{QStringLiteral("dump")} + common(folder)), 1);
    EXPECT_TRUE(oldPassword.errors().contains("wrong password"));
    BenchProcess newPassword;
    EXPECT_EQ(newPassword.run(QStringList{QStringLiteral("dump")} + common(folder, QStringLiteral("changed"))), 0);
    // 9 folders and 10 items: the new password opens all 19 records although their files kept
    // their bytes.
    EXPECT_EQ(newPassword.lines().size(), 9 + 10);
}
