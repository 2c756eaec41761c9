// The package presenter's file operations and its view of changes.
#include "support/StoreTestSupport.h"
#include "VHCrypto.h"
#include "VHFileCoordinator.h"
#include "VHPackageLock.h"
#include "VHPackagePaths.h"
#include "VHPresenterDelegate.h"
#include "VHPresenterProxy.h"

#include <QDir>
#include <QFile>

#include <QMutex>
#include <QSet>
#include <QThread>

#include <atomic>
#include <thread>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

struct CountingDelegate : VHPresenterDelegate
{
    void presentedItemDidChange() override { ++changes; }
    void presentedSubitemDidChangeAtURL(const QString &) override { ++changes; }
    void accommodatePresentedItemDeletion() override { ++deletions; }
    std::atomic<int> changes{0};
    std::atomic<int> deletions{0};
};

// Collects the paths the watcher names, from its thread.
struct PathDelegate : VHPresenterDelegate
{
    void presentedItemDidChange() override {}
    void presentedSubitemDidChangeAtURL(const QString &) override {}
    void accommodatePresentedItemDeletion() override {}
    void presentedSubitemsDidChange(const QStringList &changed, bool complete) override
    {
        QMutexLocker locker(&mutex);
        paths.unite(QSet<QString>(changed.cbegin(), changed.cend()));
        incomplete = incomplete || !complete;
    }
    QSet<QString> take()
    {
        QMutexLocker locker(&mutex);
        return std::exchange(paths, {});
    }
    QMutex mutex;
    QSet<QString> paths;
    bool incomplete = false;
};

std::string sorted(const QSet<QString> &paths)
{
    QStringList list(paths.cbegin(), paths.cend());
    list.sort();
    return list.join(u'\n').toStdString();
}

void touch(const QString &path, const QByteArray &bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(Presenter, FileOperationsStayInsideAnExistingPackage)
{
    const QString package = freshFolder(QStringLiteral("presenter")) + QStringLiteral("/Kelva.klvdb");
    VHCrypto crypto;
    VHPresenterProxy proxy(package, nullptr, crypto);
    VHError error;
    // No package yet: nothing below it can be made.
    EXPECT_FALSE(proxy.createDirectoryAtURL(VHPackagePaths::hostsFolder(package), &error));
    EXPECT_FALSE(QFileInfo::exists(package));
    EXPECT_FALSE(proxy.createDirectoryAtURL(package + QStringLiteral("/../outside"), &error));

    ASSERT_TRUE(proxy.setupDefaultDatabase("config", &error));
    EXPECT_FALSE(proxy.setupDefaultDatabase("again", &error)) << "an existing package is never laid down anew";
    const QString defaultFolder = VHPackagePaths::defaultFolder(package);
    ASSERT_TRUE(proxy.createDirectoryAtURL(defaultFolder + QStringLiteral("/A/B"), &error));
    touch(defaultFolder + QStringLiteral("/.hidden"));
    touch(defaultFolder + QStringLiteral("/visible"), "12345");
    QList<VHFileinfo> entries;
    ASSERT_TRUE(proxy.itemsAtURL(defaultFolder, &entries, &error));
    QStringList names;
    for (const VHFileinfo &entry : entries)
        names << entry.url().fileName() + (entry.isDirectory() ? QStringLiteral("/") : QString::number(entry.size()));
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("A/"), QStringLiteral("config.data6"), QStringLiteral("visible5")}));

    // A missing file fails at once with ENOENT; an existing one reads whole.
    EXPECT_FALSE(proxy.loadData(defaultFolder + QStringLiteral("/missing"), &error));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(proxy.loadData(defaultFolder + QStringLiteral("/visible"), &error), QByteArray("12345"));
    EXPECT_FALSE(proxy.open(defaultFolder + QStringLiteral("/missing"), &error));
    EXPECT_EQ(error.description, QStringLiteral("Open error"));

    // Moves never overwrite; removals of folders leave nothing behind.
    touch(defaultFolder + QStringLiteral("/other"));
    EXPECT_FALSE(proxy.moveItemAtURL(defaultFolder + QStringLiteral("/visible"), defaultFolder + QStringLiteral("/other"), &error));
    EXPECT_EQ(error.code, EEXIST);
    ASSERT_TRUE(proxy.removeItemAtURL(defaultFolder + QStringLiteral("/A"), &error));
    EXPECT_EQ(QDir(defaultFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral(".hidden"), QStringLiteral("config.data"), QStringLiteral("other"),
                           QStringLiteral("visible")}));
    // Without a master key nothing is encrypted, and nothing is written.
    EXPECT_FALSE(proxy.saveEncryptedData("plain", defaultFolder + QStringLiteral("/enc"), &error));
    EXPECT_FALSE(QFileInfo::exists(defaultFolder + QStringLiteral("/enc")));
}

TEST(Presenter, TellsOfOthersChangesButNotOfItsOwn)
{
    const QString package = freshFolder(QStringLiteral("watch")) + QStringLiteral("/Kelva.klvdb");
    VHCrypto crypto;
    CountingDelegate delegate;
    VHPresenterProxy proxy(package, &delegate, crypto);
    VHError error;
    ASSERT_TRUE(VHFileCoordinator(&proxy).coordinateWriting(package, [&](const QString &p) {
        ASSERT_TRUE(proxy.setupDefaultDatabase("config", &error));
        ASSERT_TRUE(proxy.createDirectoryAtURL(VHPackagePaths::defaultFolder(p) + QStringLiteral("/F"), &error));
        ASSERT_TRUE(proxy.saveData("own", VHPackagePaths::defaultFolder(p) + QStringLiteral("/F/own.item"), &error));
    }, &error));
    QThread::msleep(200);
    EXPECT_EQ(delegate.changes.load(), 0);

    // Someone else writes into a folder made by us.
    touch(VHPackagePaths::defaultFolder(package) + QStringLiteral("/F/theirs.item"));
    EXPECT_TRUE(waitFor([&] { return delegate.changes.load() > 0; }, 5000));

    const int before = delegate.changes.load();
    ASSERT_TRUE(QDir(package).removeRecursively());
    EXPECT_TRUE(waitFor([&] { return delegate.deletions.load() == 1 && delegate.changes.load() > before; }, 5000));

    proxy.close();
    const int closed = delegate.changes.load();
    QDir().mkpath(package);
    QThread::msleep(200);
    EXPECT_EQ(delegate.changes.load(), closed);
}

// Opening a large package watches its record folders in the background: the
// config is watched when the constructor returns, and every record folder once
// waitUntilWatching() does, down to the last attachment folder.
TEST(Presenter, WatchesRecordFoldersInTheBackgroundAndSaysWhenDone)
{
    const QString package = freshFolder(QStringLiteral("later")) + QStringLiteral("/Kelva.klvdb");
    const QString def = VHPackagePaths::defaultFolder(package);
    VHCrypto crypto;
    VHError error;
    {
        VHPresenterProxy maker(package, nullptr, crypto);
        ASSERT_TRUE(maker.setupDefaultDatabase("config", &error));
    }
    // Enough folders that the walk over them takes a while.
    QStringList lastFolders;
    for (int f = 0; f < 8; ++f) {
        const QString folder = def + QStringLiteral("/%1-FOLDER").arg(f);
        for (int a = 0; a < 300; ++a)
            ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/%1-ALBUM").arg(a)));
        lastFolders.append(folder + QStringLiteral("/299-ALBUM"));
    }

    PathDelegate delegate;
    VHPresenterProxy::Options options;
    options.watchRecordsLater = true;
    VHPresenterProxy proxy(package, &delegate, crypto, options);
    touch(VHPackagePaths::configFile(package), "other config");
    proxy.waitUntilWatching();
    QSet<QString> expected = {VHPackagePaths::configFile(package)};
    for (const QString &folder : std::as_const(lastFolders)) {
        touch(folder + QStringLiteral("/photo.data"));
        expected.insert(folder + QStringLiteral("/photo.data"));
    }
    QSet<QString> seen;
    EXPECT_TRUE(waitFor([&] { return (seen += delegate.take()).contains(expected); }, 5000))
        << sorted(expected - seen);
    EXPECT_FALSE(delegate.incomplete);

    // Closed at once: the wait ends whether the walk ran or not.
    VHPresenterProxy closed(package, nullptr, crypto, options);
    closed.close();
    closed.waitUntilWatching();
}

TEST(Presenter, CoordinatedWritesExcludeEachOther)
{
    const QString package = freshFolder(QStringLiteral("lock")) + QStringLiteral("/Kelva.klvdb");
    VHPackageLock held(package);
    ASSERT_TRUE(held.lock(VHPackageLock::Exclusive, 1000));
    // The same thread may take it again.
    ASSERT_TRUE(held.lock(VHPackageLock::Shared, 1000));
    held.unlock();
    held.unlock();
    // A read cannot become a write: flock would let go in between. The refusal
    // keeps the read lock, so another program still cannot write.
    ASSERT_TRUE(held.lock(VHPackageLock::Shared, 1000));
    VHError refused;
    EXPECT_FALSE(held.lock(VHPackageLock::Exclusive, 1000, &refused));
    EXPECT_FALSE(refused.toString().isEmpty());
    bool wrote = true;
    std::thread writer([&] { wrote = VHFileCoordinator(nullptr, 200).coordinateWriting(package, [](const QString &) {}, nullptr); });
    writer.join();
    EXPECT_FALSE(wrote) << "the read lock must survive the refused conversion";
    held.unlock();
    ASSERT_TRUE(held.lock(VHPackageLock::Exclusive, 1000));
    VHError error;
    bool ran = false;
    std::thread other([&] {
        ran = VHFileCoordinator(nullptr, 200).coordinateWriting(package, [](const QString &) {}, &error);
    });
    other.join();
    EXPECT_FALSE(ran) << "a second lock file holder (the other program) must wait";
    held.unlock();
    EXPECT_TRUE(VHFileCoordinator(nullptr).coordinateWriting(package, [](const QString &) {}, &error));
    EXPECT_EQ(VHPackageLock::lockFilePath(package),
              VHPackageLock::lockFilePath(QFileInfo(package).absolutePath() + QStringLiteral("/./Kelva.klvdb")));
}

TEST(Presenter, AWaitingWriterGoesBeforeReadersThatComeAfterIt)
{
    // Another program reads the package again and again with no gap between
    // its reads (backups, reload passes): a writer that asks meanwhile gets in
    // after the read under way, instead of waiting out its time.
    const QString package = freshFolder(QStringLiteral("queue")) + QStringLiteral("/Kelva.klvdb");
    std::atomic<bool> stop {false};
    std::atomic<int> reads {0};
    std::thread reader([&] {
        VHPackageLock other(package);
        while (!stop) {
            if (!other.lock(VHPackageLock::Shared, 5000))
                continue;
            ++reads;
            QThread::msleep(30);
            other.unlock();
        }
    });
    while (reads < 2)
        QThread::msleep(1);
    VHPackageLock writer(package);
    VHError error;
    const bool locked = writer.lock(VHPackageLock::Exclusive, 2000, &error);
    const int readsBefore = reads;
    QThread::msleep(100);
    EXPECT_EQ(reads, readsBefore) << "no read goes in while the writer holds the lock";
    if (locked)
        writer.unlock();
    stop = true;
    reader.join();
    EXPECT_TRUE(locked) << error.toString().toStdString();
}

TEST(Presenter, NamesEachPathOthersChangedAndNoneOfItsOwn)
{
    const QString package = freshFolder(QStringLiteral("paths")) + QStringLiteral("/Kelva.klvdb");
    const QString def = VHPackagePaths::defaultFolder(package);
    VHCrypto crypto;
    VHError error;
    const QString f = QStringLiteral("/0F6A3C52-9B1E-4D7A-8C2F-1E5D9A7B3C40");
    const QString g = QStringLiteral("/1F6A3C52-9B1E-4D7A-8C2F-1E5D9A7B3C40");
    {
        VHPresenterProxy maker(package, nullptr, crypto);
        ASSERT_TRUE(maker.setupDefaultDatabase("config", &error));
        ASSERT_TRUE(maker.createDirectoryAtURL(def + f + QStringLiteral("/album"), &error));
        ASSERT_TRUE(maker.saveData("own", def + f + QStringLiteral("/own.item"), &error));
    }
    PathDelegate delegate;
    VHPresenterProxy proxy(package, &delegate, crypto);

    // Another program: a new folder with content, written before it could be
    // watched, an edit, a removal, a rename and a temp file.
    QDir().mkpath(def + g + QStringLiteral("/inner"));
    touch(def + g + QStringLiteral("/inner/a.item"));
    touch(def + f + QStringLiteral("/own.item"), "theirs");
    QFile::remove(def + f + QStringLiteral("/own.item"));
    touch(def + f + QStringLiteral("/album/b.item"));
    QFile::rename(def + f + QStringLiteral("/album/b.item"), def + f + QStringLiteral("/album/c.item"));
    touch(def + f + QStringLiteral("/.temp"));
    const QSet<QString> expected = {def + g, def + f + QStringLiteral("/own.item"), def + f + QStringLiteral("/album/b.item"),
                                    def + f + QStringLiteral("/album/c.item")};
    QSet<QString> seen;
    EXPECT_TRUE(waitFor([&] { return (seen += delegate.take()).contains(expected); }, 5000));
    QThread::msleep(100);
    seen += delegate.take();
    // What was made in the new folder before its watch may be named too, or
    // not: the folder itself is, and a reader of it finds the rest.
    seen.remove(def + g + QStringLiteral("/inner"));
    seen.remove(def + g + QStringLiteral("/inner/a.item"));
    EXPECT_EQ(sorted(seen), sorted(expected));

    // The folder that appeared is watched from then on, down to attachment level.
    touch(def + g + QStringLiteral("/inner/d.item"));
    EXPECT_TRUE(waitFor([&] { return delegate.take().contains(def + g + QStringLiteral("/inner/d.item")); }, 5000));

    // Our own writes, removals and moves: not a word.
    ASSERT_TRUE(VHFileCoordinator(&proxy).coordinateWriting(package, [&](const QString &) {
        ASSERT_TRUE(proxy.saveData("mine", def + f + QStringLiteral("/mine.item"), &error));
        ASSERT_TRUE(proxy.moveItemAtURL(def + f + QStringLiteral("/album/c.item"), def + g + QStringLiteral("/c.item"), &error));
        ASSERT_TRUE(proxy.removeItemAtURL(def + g + QStringLiteral("/inner"), &error));
    }, &error));
    QThread::msleep(300);
    EXPECT_EQ(sorted(delegate.take()), std::string());
    EXPECT_FALSE(delegate.incomplete);
}
