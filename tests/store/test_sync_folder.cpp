// A package in a folder that a sync engine keeps in step with other computers:
// the copies such engines leave, deletions, and a config file they touch.
#include "support/StoreTestSupport.h"
#include "VHPackagePaths.h"
#include "VHTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

const QString password = QStringLiteral("pw for sync");
const QString uuid = QStringLiteral("0F6A3C52-9B1E-4D7A-8C2F-1E5D9A7B3C40");

bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

TEST(SyncFolder, ConflictCopiesOfEveryEngineAreKnownByName)
{
    struct Case
    {
        QString name;
        bool conflict;
        bool record; // read as the record of `uuid`
    };
    const Case cases[] = {
        {uuid + QStringLiteral(".item"), false, true},
        {uuid.toLower() + QStringLiteral(".item"), false, true},
        // Syncthing, with and without the device and the extension.
        {uuid + QStringLiteral(".sync-conflict-20261212-153012-ABCDEFG.item"), true, false},
        {uuid + QStringLiteral(".sync-conflict-20261212-153012.item"), true, false},
        {uuid + QStringLiteral(".sync-conflict-20261212-153012-ABCDEFG"), true, false},
        // Older ownCloud clients.
        {uuid + QStringLiteral("_conflict-20261212-153012.item"), true, false},
        {uuid + QStringLiteral("_conflict-20261212-153012"), true, false},
        // Dropbox and Nextcloud.
        {uuid + QStringLiteral(" (Ann's conflicted copy 2026-12-12).item"), true, false},
        {uuid + QStringLiteral(" (conflicted copy 2026-12-12 153012).item"), true, false},
        // Names that merely hold the words are no copies, and no records either.
        {QStringLiteral("sync-conflict-notes.item"), false, false},
        {QStringLiteral("no_conflict-here.item"), false, false},
        {uuid + QStringLiteral(".sync-conflict-2026.item"), false, false},
        {uuid + QStringLiteral("_conflict-20261212.item"), false, false},
        {QStringLiteral("Conflicted.item"), false, false},
        // Other strays: another engine's copy, a body, a temp file.
        {uuid + QStringLiteral(" (1).item"), false, false},
        {uuid + QStringLiteral(".data"), false, false},
        {QStringLiteral(".") + uuid + QStringLiteral(".item"), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(VHPackagePaths::isConflictCopy(c.name), c.conflict);
        EXPECT_EQ(VHPackagePaths::recordUuidOfFile(c.name), c.record ? uuid : QString());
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
        std::lock_guard locked(*store->database);
        for (const VHItemPtr &f : store->database->folderItems()) {
            if (f->type() == VHFolderTypeWebLogins)
                logins = f;
        }
    }

    // Runs a pass as the other program's change would, and waits for its end.
    void reload()
    {
        store->database->updateCache();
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
    login->setUuid(uuid);
    login->setParentItem(logins);
    ASSERT_TRUE(store->database->saveItem(login));
    const QString loginsFolder = defaultFolder() + u'/' + logins->uuid();
    const QString file = loginsFolder + u'/' + uuid + QStringLiteral(".item");
    // Each engine's copy of the older edit, and an unknown engine's stray one.
    const QStringList copies = {
        loginsFolder + u'/' + uuid + QStringLiteral(".sync-conflict-20261212-153012-ABCDEFG.item"),
        loginsFolder + u'/' + uuid + QStringLiteral("_conflict-20261212-153012.item"),
        loginsFolder + u'/' + uuid + QStringLiteral(" (conflicted copy 2026-12-12 153012).item"),
        loginsFolder + u'/' + uuid + QStringLiteral(" (1).item"),
    };
    for (const QString &copy : copies)
        ASSERT_TRUE(copyFile(file, copy));
    login->setTitle(QStringLiteral("current"));
    ASSERT_TRUE(store->database->saveItem(login));

    reload();
    {
        std::lock_guard locked(*store->database);
        const VHItemPtr loaded = store->database->itemWithUID(uuid);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->title(), QStringLiteral("current"));
        EXPECT_EQ(logins->childItems().size(), 1);
    }

    ASSERT_TRUE(store->database->deleteItems({login}));
    reload();
    {
        std::lock_guard locked(*store->database);
        EXPECT_FALSE(store->database->itemWithUID(uuid)) << "a copy brought the deleted item back";
        EXPECT_TRUE(logins->childItems().isEmpty());
    }
    // The copies stay for the user's sync tool to offer.
    for (const QString &copy : copies)
        EXPECT_TRUE(QFileInfo::exists(copy)) << copy.toStdString();
}
