// A package in a folder that a sync engine keeps in step with other computers:
// the copies such engines leave, deletions, a config file they touch, and the
// bursts of files they bring in.
#include "support/StoreTestSupport.h"
#include "FolderOfType.h"
#include "VHPackagePaths.h"
#include "VHTypes.h"
#include "VHUtils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

const QString password = QStringLiteral("pw for sync");
const QString recordUuid = QStringLiteral("0F6A3C52-9B1E-4D7A-8C2F-1E5D9A7B3C40");

bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// As a sync engine brings a file in: a hidden temp file renamed into place.
bool writeAtomically(const QString &path, const QByteArray &bytes)
{
    const QString temp = QFileInfo(path).absolutePath() + QStringLiteral("/.incoming-") + QFileInfo(path).fileName();
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) == 0;
}

// The records of a store as text, one line per record, independent of order.
QStringList dump(VHDatabase &database)
{
    QStringList lines;
    const auto add = [&lines](const auto &self, const VHItemPtr &item, const QString &parent) -> void {
        lines << QStringLiteral("%1 < %2 : %3 %4 %5 %6")
                     .arg(item->uuid(), parent, item->title(), QString::number(item->type()),
                          QString::number(item->dateModified()), QString::number(item->childItems().size()));
        for (const VHItemPtr &child : item->childItems())
            self(self, child, item->uuid());
    };
    for (const VHItemPtr &folder : database.snapshot())
        add(add, folder, QStringLiteral("-"));
    lines.sort();
    std::lock_guard locked(database);
    lines << QStringLiteral("records %1").arg(database.itemCount());
    return lines;
}

} // namespace

TEST(SyncFolder, ConflictCopiesOfEveryEngineAreKnownByName)
{
    struct Case
    {
        QString name;
        bool conflict;
        bool record; // read as the record of `recordUuid`
    };
    const Case cases[] = {
        {recordUuid + QStringLiteral(".item"), false, true},
        {recordUuid.toLower() + QStringLiteral(".item"), false, true},
        // Syncthing, with and without the device and the extension.
        {recordUuid + QStringLiteral(".sync-conflict-20261212-153012-ABCDEFG.item"), true, false},
        {recordUuid + QStringLiteral(".sync-conflict-20261212-153012.item"), true, false},
        {recordUuid + QStringLiteral(".sync-conflict-20261212-153012-ABCDEFG"), true, false},
        // Older ownCloud clients.
        {recordUuid + QStringLiteral("_conflict-20261212-153012.item"), true, false},
        {recordUuid + QStringLiteral("_conflict-20261212-153012"), true, false},
        // Dropbox and Nextcloud.
        {recordUuid + QStringLiteral(" (Ann's conflicted copy 2026-12-12).item"), true, false},
        {recordUuid + QStringLiteral(" (conflicted copy 2026-12-12 153012).item"), true, false},
        // Names that merely hold the words are no copies, and no records either.
        {QStringLiteral("sync-conflict-notes.item"), false, false},
        {QStringLiteral("no_conflict-here.item"), false, false},
        {recordUuid + QStringLiteral(".sync-conflict-2026.item"), false, false},
        {recordUuid + QStringLiteral("_conflict-20261212.item"), false, false},
        {QStringLiteral("Conflicted.item"), false, false},
        // Other strays: another engine's copy, a body, a temp file.
        {recordUuid + QStringLiteral(" (1).item"), false, false},
        {recordUuid + QStringLiteral(".data"), false, false},
        {QStringLiteral(".") + recordUuid + QStringLiteral(".item"), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(VHPackagePaths::isConflictCopy(c.name), c.conflict);
        EXPECT_EQ(VHPackagePaths::recordUuidOfFile(c.name), c.record ? recordUuid : QString());
    }
}

class SyncFolderStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = freshFolder(QStringLiteral("syncfolder"));
        store = std::make_unique<TestStore>(folder);
        VHError error;
        ASSERT_TRUE(store->database->setupDefaultDatabaseWithPassword(password, &error));
        package = store->package();
        logins = folderOfType(*store->database, VHFolderTypeWebLogins);
    }

    // Runs a whole reload, as a caller's request does, and waits for its end.
    void reload()
    {
        const quint64 loads = store->database->passStatistics().fullLoads;
        store->database->updateCache();
        // The request may not have started its run yet.
        ASSERT_TRUE(waitFor([&] { return store->database->passStatistics().fullLoads > loads; }));
        ASSERT_TRUE(store->waitIdle());
        ASSERT_TRUE(store->waitForState(VHDatabaseStateLoaded));
    }

    QString defaultFolder() const { return VHPackagePaths::defaultFolder(package); }

    QString folder, package;
    std::unique_ptr<TestStore> store;
    VHItemPtr logins;
};

TEST_F(SyncFolderStore, DeletedItemStaysDeletedBesideItsConflictCopies)
{
    VHItemPtr login = VHItem::itemWithTitle(QStringLiteral("old edit"), VHItemTypeWebLogin);
    login->setUuid(recordUuid);
    login->setParentItem(logins);
    ASSERT_TRUE(store->database->saveItem(login));
    const QString loginsFolder = defaultFolder() + u'/' + logins->uuid();
    const QString file = loginsFolder + u'/' + recordUuid + QStringLiteral(".item");
    // Each engine's copy of the older edit, and an unknown engine's stray one.
    const QStringList copies = {
        loginsFolder + u'/' + recordUuid + QStringLiteral(".sync-conflict-20261212-153012-ABCDEFG.item"),
        loginsFolder + u'/' + recordUuid + QStringLiteral("_conflict-20261212-153012.item"),
        loginsFolder + u'/' + recordUuid + QStringLiteral(" (conflicted copy 2026-12-12 153012).item"),
        loginsFolder + u'/' + recordUuid + QStringLiteral(" (1).item"),
    };
    for (const QString &copy : copies)
        ASSERT_TRUE(copyFile(file, copy));
    login->setTitle(QStringLiteral("current"));
    ASSERT_TRUE(store->database->saveItem(login));

    reload();
    {
        std::lock_guard locked(*store->database);
        const VHItemPtr loaded = store->database->itemWithUID(recordUuid);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->title(), QStringLiteral("current"));
        EXPECT_EQ(logins->childItems().size(), 1);
    }

    ASSERT_TRUE(store->database->deleteItems({login}));
    reload();
    {
        std::lock_guard locked(*store->database);
        EXPECT_FALSE(store->database->itemWithUID(recordUuid)) << "a copy brought the deleted item back";
        EXPECT_TRUE(logins->childItems().isEmpty());
    }
    // The copies stay for the user's sync tool to offer.
    for (const QString &copy : copies)
        EXPECT_TRUE(QFileInfo::exists(copy)) << copy.toStdString();
}

// A sync engine can bring back a file that the other side moved (an edit there
// beats the move's removal here): the item then lies in two folders, and the
// store shows one of them. Removing the item, alone or with its folder, removes
// both, or the next pass loads the other one as the item just removed.
TEST_F(SyncFolderStore, DeletedItemFoundInTwoFoldersStaysDeleted)
{
    VHItemList others;
    {
        std::lock_guard locked(*store->database);
        for (const VHItemPtr &f : store->database->folderItems()) {
            if (f != logins && f->type() != VHFolderTypeTrash)
                others << f;
        }
    }
    ASSERT_GE(others.size(), 2);
    std::sort(others.begin(), others.end(), [](const VHItemPtr &a, const VHItemPtr &b) { return a->uuid() < b->uuid(); });
    struct Case
    {
        const char *what;
        VHItemPtr strayFolder; // where the copy lies: sorting before and after the other
        bool wholeFolder;      // the item goes with its folder
    };
    const Case cases[] = {
        {"copy in the first folder", others.first(), false},
        {"copy in the last folder", others.last(), false},
        {"the folder removed", nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VHItemPtr home = logins;
        VHItemPtr strayFolder = c.strayFolder;
        if (c.wholeFolder) {
            home = VHItem::itemWithTitle(QStringLiteral("to remove"), VHFolderTypeOther);
            strayFolder = VHItem::itemWithTitle(QStringLiteral("to remove too"), VHFolderTypeOther);
            ASSERT_TRUE(store->database->saveItems({home, strayFolder}));
        }
        VHItemPtr login = VHItem::itemWithTitle(QStringLiteral("twice"), VHItemTypeWebLogin);
        login->setParentItem(home);
        ASSERT_TRUE(store->database->saveItem(login));
        const QString file = defaultFolder() + u'/' + home->uuid() + u'/' + login->uuid() + QStringLiteral(".item");
        const QString stray =
            defaultFolder() + u'/' + strayFolder->uuid() + u'/' + login->uuid() + QStringLiteral(".item");
        ASSERT_TRUE(copyFile(file, stray));
        reload();
        VHItemPtr shown;
        {
            std::lock_guard locked(*store->database);
            shown = store->database->itemWithUID(login->uuid());
        }
        ASSERT_TRUE(shown);
        if (c.wholeFolder) {
            // The folder the item is shown in, whichever of its files won.
            ASSERT_TRUE(store->database->deleteItem(shown->parentItem()));
        } else {
            ASSERT_TRUE(store->database->deleteItems({shown}));
        }
        reload();
        std::lock_guard locked(*store->database);
        EXPECT_FALSE(store->database->itemWithUID(login->uuid())) << "the other file brought the item back";
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_FALSE(QFileInfo::exists(stray));
    }
}

TEST(SyncFolderConfig, TouchedWithoutChangeDoesNotLock)
{
    const QString folder = freshDatabase(QStringLiteral("syncconfig"), password);
    TestStore store(folder);
    store.database->setPassword(password);
    ASSERT_TRUE(store.waitForState(VHDatabaseStateLoaded));
    VHItemPtr logins;
    {
        std::lock_guard locked(*store.database);
        logins = store.database->folderItems().first();
    }
    const QString config = VHPackagePaths::configFile(store.package());
    const QByteArray bytes = fileBytes(config);
    ASSERT_FALSE(bytes.isEmpty());
    struct Touch
    {
        const char *what;
        std::function<bool()> apply;
    };
    const Touch touches[] = {
        {"new times", [&] {
             const struct utimbuf times{1600000000, 1600000000};
             return ::utime(QFile::encodeName(config).constData(), &times) == 0;
         }},
        {"the same bytes in a new file", [&] { return writeAtomically(config, bytes); }},
    };
    int saved = 0;
    for (const Touch &touch : touches) {
        SCOPED_TRACE(touch.what);
        store.recorder->clear();
        const quint64 passes = store.database->passStatistics().passes;
        ASSERT_TRUE(touch.apply());
        // The watcher's report of it starts a pass.
        ASSERT_TRUE(waitFor([&] { return store.database->passStatistics().passes > passes; }));
        ASSERT_TRUE(store.waitIdle());
        EXPECT_FALSE(store.recorder->states().contains(VHDatabaseStateConfigChanged));
        EXPECT_EQ(store.database->state(), VHDatabaseStateLoaded);
        EXPECT_EQ(store.database->getPassword(), password);
        // Saves go on with the key in hand.
        VHItemPtr login = VHItem::itemWithTitle(QStringLiteral("after touch %1").arg(++saved), VHItemTypeWebLogin);
        login->setParentItem(logins);
        VHError error;
        EXPECT_TRUE(store.database->saveItem(login, &error)) << error.toString().toStdString();
    }
}

// Another computer's changes arriving through a sync engine while passes run:
// new records in old and new folders (a folder's records come in right after
// the folder, before a watch on it can be in place), albums with photos, edits
// and deletions. Every change ends up in memory, the records equal what a
// whole reload reads, and the burst costs a pass per pause at most, each
// reading about what changed.
TEST(SyncFolderBurst, EveryIncomingFileIsLoadedInFewPasses)
{
    constexpr int pauseMs = 100;
    const QString folder = freshDatabase(QStringLiteral("syncburst"), password);
    TestStore store(folder, pauseMs);
    store.database->setPassword(password);
    ASSERT_TRUE(store.waitForState(VHDatabaseStateLoaded));
    const QString defaultFolder = VHPackagePaths::defaultFolder(store.package());

    // Enough records that reading them all on every pass would show.
    QStringList folders;
    {
        VHItemList filler;
        std::lock_guard locked(*store.database);
        for (const VHItemPtr &f : store.database->folderItems()) {
            folders << f->uuid();
            for (int i = 0; i < 40; ++i) {
                VHItemPtr item = VHItem::itemWithTitle(QStringLiteral("filler %1").arg(i), VHItemTypeWebLogin);
                item->setParentItem(f);
                filler << item;
            }
        }
        VHError error;
        ASSERT_TRUE(store.database->saveItems(filler, &error)) << error.toString().toStdString();
    }
    ASSERT_TRUE(store.waitSettled());

    struct Expected
    {
        QString title;
        QString parent;
    };
    QHash<QString, Expected> expected; // uuid -> what must be loaded
    QStringList logins;                // "folder/uuid" of the logins written here
    QSet<QString> removed;
    qint64 modified = 1000;
    int filesWritten = 0;
    const auto put = [&](const QString &relative, const QString &uuid, qint64 type, const QString &title,
                         const QString &parent) {
        VHItemPtr item = VHItem::itemWithTitle(title, type);
        item->setUuid(uuid);
        item->setDateModified(++modified);
        const auto bytes = store.crypto->encryptDataWithMasterPassword(item->toJSON());
        ASSERT_TRUE(bytes && writeAtomically(defaultFolder + u'/' + relative, *bytes)) << relative.toStdString();
        expected.insert(uuid, {title, parent});
        ++filesWritten;
    };

    const VHUpdatePass::Statistics before = store.database->passStatistics();
    QElapsedTimer elapsed;
    elapsed.start();
    QRandomGenerator random(2112);
    for (int step = 0; step < 300; ++step) {
        const QString f = folders.at(int(random.bounded(int(folders.size()))));
        switch (random.bounded(8)) {
        case 0: { // a new folder, its records right behind it
            const QString nf = VHUtils::generateUUID();
            put(nf + QStringLiteral(".item"), nf, VHFolderTypeOther, QStringLiteral("folder %1").arg(step), {});
            ASSERT_TRUE(QDir().mkdir(defaultFolder + u'/' + nf));
            for (int i = 0; i < 3; ++i) {
                const QString uuid = VHUtils::generateUUID();
                put(nf + u'/' + uuid + QStringLiteral(".item"), uuid, VHItemTypeWebLogin,
                    QStringLiteral("early %1.%2").arg(step).arg(i), nf);
                logins << nf + u'/' + uuid;
            }
            folders << nf;
            break;
        }
        case 1: { // an album with a photo
            const QString album = VHUtils::generateUUID();
            ASSERT_TRUE(QDir().mkdir(defaultFolder + u'/' + f + u'/' + album));
            const QString photo = VHUtils::generateUUID();
            const QString base = f + u'/' + album + u'/' + photo;
            ASSERT_TRUE(writeAtomically(defaultFolder + u'/' + base + QStringLiteral(".data"), "body"));
            put(base + QStringLiteral(".item"), photo, VHItemTypeNote, QStringLiteral("photo %1").arg(step), album);
            put(f + u'/' + album + QStringLiteral(".item"), album, VHItemTypeImages,
                QStringLiteral("album %1").arg(step), f);
            break;
        }
        case 2:
        case 3: { // an edit
            if (logins.isEmpty())
                break;
            const QString login = logins.at(int(random.bounded(int(logins.size()))));
            const QString uuid = login.section(u'/', 1);
            put(login + QStringLiteral(".item"), uuid, VHItemTypeWebLogin, QStringLiteral("edited %1").arg(step),
                login.section(u'/', 0, 0));
            break;
        }
        case 4: { // a deletion
            if (logins.isEmpty())
                break;
            const QString login = logins.takeAt(int(random.bounded(int(logins.size()))));
            ASSERT_TRUE(QFile::remove(defaultFolder + u'/' + login + QStringLiteral(".item")));
            expected.remove(login.section(u'/', 1));
            removed.insert(login.section(u'/', 1));
            break;
        }
        default: { // a new login
            const QString uuid = VHUtils::generateUUID();
            put(f + u'/' + uuid + QStringLiteral(".item"), uuid, VHItemTypeWebLogin, QStringLiteral("new %1").arg(step),
                f);
            logins << f + u'/' + uuid;
            break;
        }
        }
        QThread::usleep(random.bounded(1000, 6000));
    }
    ASSERT_TRUE(store.waitSettled(4 * pauseMs));
    const VHUpdatePass::Statistics after = store.database->passStatistics();

    {
        std::lock_guard locked(*store.database);
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
            const VHItemPtr record = store.database->recordWithUID(it.key());
            ASSERT_TRUE(record) << "never loaded: " << it->title.toStdString();
            EXPECT_EQ(record->title(), it->title);
            const VHItemPtr parent = record->parentItem();
            EXPECT_EQ(parent ? parent->uuid() : QString(), it->parent) << it->title.toStdString();
        }
        for (const QString &uuid : std::as_const(removed))
            EXPECT_FALSE(store.database->recordWithUID(uuid)) << "deleted, still loaded: " << uuid.toStdString();
    }
    TestStore whole(folder);
    whole.database->setPassword(password);
    ASSERT_TRUE(whole.waitForState(VHDatabaseStateLoaded));
    EXPECT_EQ(dump(*store.database), dump(*whole.database));

    const quint64 passes = after.passes - before.passes;
    EXPECT_GE(passes, 2u);
    EXPECT_LE(passes, quint64(elapsed.elapsed() / pauseMs + 2)) << "passes came faster than one per pause";
    EXPECT_EQ(after.fullLoads, before.fullLoads) << "the burst was read whole";
    EXPECT_LE(after.filesRead - before.filesRead, quint64(3 * filesWritten));
}
