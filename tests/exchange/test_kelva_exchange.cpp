// The exchange archive: what an export writes, what an import takes back, and
// what a hostile archive cannot do.
#include "ExchangeTestSupport.h"
#include "VHExchangeTree.h"
#include "VHFaultPoint.h"
#include "VHKelvaExporter.h"
#include "VHKelvaImporter.h"
#include "VHTypes.h"
#include "VHUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <mutex>
#include <string_view>

namespace {

// Bytes that do not compress, so archives are as large as their bodies.
QByteArray pattern(int size, char seed)
{
    QRandomGenerator random{quint32(seed)};
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random.generate());
    return bytes;
}

// A database with every case the tree has: an empty folder, a trashed item, a
// favourite, and an album with two pictures of the same name.
struct Sample
{
    explicit Sample(ExchangeStore &store)
    {
        logins = store.folder(VHFolderTypeWebLogins);
        pictures = store.folder(VHFolderTypePictures);
        empty = store.addFolder(QStringLiteral("Empty"), VHFolderTypeOther);
        login = store.addItem(logins, QStringLiteral("Bank"), VHItemTypeWebLogin);
        login->setField(QStringLiteral("password"), QStringLiteral("s3cr\u00e9t"));
        login->setDateFavorited(VHItem::now());
        EXPECT_TRUE(store.db().saveItem(login));
        trashed = store.addItem(logins, QStringLiteral("Old"), VHItemTypeWebLogin);
        trashed->setDateTrashed(VHItem::now());
        EXPECT_TRUE(store.db().saveItem(trashed));
        album = store.addItem(pictures, QStringLiteral("Holiday"), VHItemTypeImages);
        first = pattern(300000, 'a');
        second = pattern(1000, 'z');
        store.addAttachment(album, QStringLiteral("photo.jpg"), first);
        store.addAttachment(album, QStringLiteral("photo.jpg"), second);
    }

    VHItemPtr logins, pictures, empty, login, trashed, album;
    QByteArray first, second;
};

QStringList expectedNames(ExchangeStore &store, const Sample &sample)
{
    QStringList names;
    std::lock_guard locked(store.db());
    for (const VHItemPtr &folder : store.db().folderItems()) {
        if (folder->type() == VHFolderTypeTrash || folder->type() == VHFolderTypeFavorites)
            continue;
        names << folder->uuid() + QStringLiteral(".item") << folder->uuid() + u'/';
        for (const VHItemPtr &item : folder->childItems()) {
            if (item->dateTrashed() == 0)
                names << folder->uuid() + u'/' + item->uuid() + QStringLiteral(".item");
        }
    }
    const QString albumDir = sample.pictures->uuid() + u'/' + sample.album->uuid() + u'/';
    names << albumDir << albumDir + QStringLiteral("photo.jpg") << albumDir + QStringLiteral("photo 2.jpg");
    names.sort();
    return names;
}

QJsonObject comparable(const VHItemPtr &item)
{
    QJsonObject object = item->toDictionary();
    return object;
}

} // namespace

TEST(KelvaExchange, ExportWritesTheTreeThatUnzipListsAndExtracts)
{
    ExchangeStore store(QStringLiteral("export"));
    const Sample sample(store);
    const QString archive = freshExchangeFolder(QStringLiteral("out")) + QStringLiteral("/db.klvexp");

    VHError error;
    const auto outcome = VHKelvaExporter(store.db()).exportArchive(archive, &error);
    ASSERT_TRUE(outcome) << error.toString().toStdString();
    EXPECT_EQ(outcome->attachments, 2);
    EXPECT_EQ(outcome->failedAttachments, 0);

    EXPECT_EQ(unzipList(archive), expectedNames(store, sample));
    EXPECT_EQ(QFileInfo(archive).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

    const QString out = freshExchangeFolder(QStringLiteral("unzipped"));
    ASSERT_TRUE(unzipInto(archive, out));
    const QString albumDir = out + u'/' + sample.pictures->uuid() + u'/' + sample.album->uuid();
    EXPECT_EQ(readFile(albumDir + QStringLiteral("/photo.jpg")), sample.first);
    EXPECT_EQ(readFile(albumDir + QStringLiteral("/photo 2.jpg")), sample.second);
    EXPECT_TRUE(QFileInfo(out + u'/' + sample.empty->uuid()).isDir());
    EXPECT_TRUE(QDir(out + u'/' + sample.empty->uuid()).isEmpty());
    const VHItemPtr login = VHItem::fromJSON(
        readFile(out + u'/' + sample.logins->uuid() + u'/' + sample.login->uuid() + QStringLiteral(".item")));
    ASSERT_TRUE(login);
    EXPECT_EQ(comparable(login), comparable(sample.login));
    // Extracted files keep the archive's private modes.
    EXPECT_EQ(QFileInfo(albumDir + QStringLiteral("/photo.jpg")).permissions() & 0x0077, 0);
}

TEST(KelvaExchange, ImportBringsEverythingBackAndASecondImportAddsNothing)
{
    ExchangeStore source(QStringLiteral("source"));
    const Sample sample(source);
    const QString archive = freshExchangeFolder(QStringLiteral("out")) + QStringLiteral("/db.klvexp");
    ASSERT_TRUE(VHKelvaExporter(source.db()).exportArchive(archive));

    ExchangeStore target(QStringLiteral("target"));
    const qsizetype foldersBefore = [&] {
        std::lock_guard locked(target.db());
        return target.db().folderItems().size();
    }();
    VHKelvaImporter importer;
    VHError error;
    const auto first = importer.importFile(target.db(), archive, &error);
    ASSERT_TRUE(first) << error.toString().toStdString();
    EXPECT_EQ(first->imported, 2); // the favourite and the album; the trashed item never left
    EXPECT_EQ(first->attachments, 2);
    EXPECT_EQ(first->folders, 1);  // "Empty"; the standard folders merged by title and type

    const QHash<QString, VHItemPtr> items = target.items();
    EXPECT_FALSE(items.contains(sample.trashed->uuid()));
    ASSERT_TRUE(items.contains(sample.login->uuid()));
    EXPECT_EQ(comparable(items.value(sample.login->uuid())), comparable(sample.login));
    EXPECT_EQ(items.value(sample.login->uuid())->parentItem(), target.folder(VHFolderTypeWebLogins));
    const VHItemPtr album = items.value(sample.album->uuid());
    ASSERT_TRUE(album);
    EXPECT_EQ(album->parentItem(), target.folder(VHFolderTypePictures));
    QHash<QString, QByteArray> bodies;
    VHItemList attachments;
    {
        std::lock_guard locked(target.db());
        attachments = album->childItems();
    }
    for (const VHItemPtr &attachment : attachments)
        bodies.insert(attachment->data().value(QStringLiteral("fileName")).toString(), target.body(attachment));
    EXPECT_EQ(bodies.size(), 2);
    EXPECT_EQ(bodies.value(QStringLiteral("photo.jpg")), sample.first);
    EXPECT_EQ(bodies.value(QStringLiteral("photo 2.jpg")), sample.second);

    const qsizetype records = target.recordCount();
    const auto second = importer.importFile(target.db(), archive, &error);
    ASSERT_TRUE(second) << error.toString().toStdString();
    EXPECT_EQ(second->imported, 0);
    EXPECT_EQ(second->attachments, 0);
    EXPECT_EQ(second->folders, 0);
    EXPECT_EQ(target.recordCount(), records);
    std::lock_guard locked(target.db());
    EXPECT_EQ(target.db().folderItems().size(), foldersBefore + 1);
}

TEST(KelvaExchange, ArchiveFoldersMergedIntoOneFolderKeepTheirItems)
{
    ExchangeStore store(QStringLiteral("merge"));
    const VHItemPtr logins = store.folder(VHFolderTypeWebLogins);
    const QString a = VHUtils::generateUUID(), b = VHUtils::generateUUID();
    const VHItemPtr folderA = VHItem::itemWithTitle(logins->title(), VHFolderTypeWebLogins);
    folderA->setUuid(a);
    const VHItemPtr folderB = VHItem::itemWithTitle(logins->title(), VHFolderTypeWebLogins);
    folderB->setUuid(b);
    const VHItemPtr inA = VHItem::itemWithTitle(QStringLiteral("in A"), VHItemTypeWebLogin);
    const VHItemPtr inB = VHItem::itemWithTitle(QStringLiteral("in B"), VHItemTypeWebLogin);
    // Same title, other type: a folder of its own.
    const VHItemPtr otherType = VHItem::itemWithTitle(logins->title(), VHFolderTypeAccounts);
    const QString archive = freshExchangeFolder(QStringLiteral("zip")) + QStringLiteral("/merge.klvexp");
    ASSERT_TRUE(writeZip(archive, {
        {a + QStringLiteral(".item"), folderA->toJSON()},
        {b + QStringLiteral(".item"), folderB->toJSON()},
        {otherType->uuid() + QStringLiteral(".item"), otherType->toJSON()},
        {a + u'/' + inA->uuid() + QStringLiteral(".item"), inA->toJSON()},
        {b + u'/' + inB->uuid() + QStringLiteral(".item"), inB->toJSON()},
    }));
    VHError error;
    const auto outcome = VHKelvaImporter().importFile(store.db(), archive, &error);
    ASSERT_TRUE(outcome) << error.toString().toStdString();
    EXPECT_EQ(outcome->imported, 2);
    EXPECT_EQ(outcome->folders, 1);
    const QHash<QString, VHItemPtr> items = store.items();
    EXPECT_EQ(items.value(inA->uuid())->parentItem(), logins);
    EXPECT_EQ(items.value(inB->uuid())->parentItem(), logins);
    std::lock_guard locked(store.db());
    EXPECT_FALSE(store.db().itemWithUID(a));
    ASSERT_TRUE(store.db().itemWithUID(otherType->uuid()));
    EXPECT_EQ(store.db().itemWithUID(otherType->uuid())->type(), VHFolderTypeAccounts);
}

namespace {

struct HostileCase
{
    const char *what;
    QList<ZipEntry> entries;
    int refusedAtLeast = 1;
};

} // namespace

// Each case has one good folder with one good item beside the hostile entry:
// the good part comes in, the hostile entry is refused on its own, and nothing
// lands anywhere but in the store.
TEST(KelvaExchange, HostileEntriesAreRefusedOneByOne)
{
    const VHItemPtr folder = VHItem::itemWithTitle(QStringLiteral("Imported"), VHFolderTypeOther);
    const QString f = folder->uuid();
    const VHItemPtr good = VHItem::itemWithTitle(QStringLiteral("good"), VHItemTypeImages);
    const QString i = good->uuid();
    const VHItemPtr wrongType = VHItem::itemWithTitle(QStringLiteral("folder as item"), VHFolderTypeNotes);
    const VHItemPtr trashFolder = VHItem::itemWithTitle(QStringLiteral("Trash"), VHFolderTypeTrash);
    const VHItemPtr itemAsFolder = VHItem::itemWithTitle(QStringLiteral("item as folder"), VHItemTypeNote);
    const VHItemPtr mismatched = VHItem::itemWithTitle(QStringLiteral("mismatch"), VHItemTypeNote);
    const QString other = VHUtils::generateUUID();
    QByteArray bomb(8 << 20, '\0');

    const QList<HostileCase> cases = {
        {"parent path", {{QStringLiteral("../escape.item"), good->toJSON()}}},
        {"parent inside", {{f + QStringLiteral("/../../escape.item"), good->toJSON()}}},
        {"absolute path", {{QStringLiteral("/tmp/escape.item"), good->toJSON()}}},
        {"backslash", {{f + QStringLiteral("\\") + other + QStringLiteral(".item"), good->toJSON()}}},
        {"too deep", {{f + u'/' + i + QStringLiteral("/a/b.jpg"), QByteArrayLiteral("x")}}},
        {"symlink body", {{f + u'/' + i + QStringLiteral("/link.jpg"), QByteArrayLiteral("/etc/passwd"), 0120777}}},
        {"folder as body", {{f + u'/' + i + QStringLiteral("/sub/"), {}, 040700, true}}},
        {"lower-case uuid", {{other.toLower() + QStringLiteral(".item"), folder->toJSON()}}},
        {"not a uuid", {{QStringLiteral("folder.item"), folder->toJSON()}}},
        {"item type at the top", {{itemAsFolder->uuid() + QStringLiteral(".item"), itemAsFolder->toJSON()}}},
        {"trash folder", {{trashFolder->uuid() + QStringLiteral(".item"), trashFolder->toJSON()}}},
        {"folder type below", {{f + u'/' + wrongType->uuid() + QStringLiteral(".item"), wrongType->toJSON()}}},
        {"uuid not its name", {{f + u'/' + other + QStringLiteral(".item"), mismatched->toJSON()}}},
        {"not JSON", {{f + u'/' + other + QStringLiteral(".item"), QByteArrayLiteral("{not json")}}},
        {"zip bomb", {{f + u'/' + i + QStringLiteral("/zeros.bin"), bomb}}},
        // Dot-files are nobody's content: passed over, never attachments.
        {"dot-file at the top", {{QStringLiteral(".DS_Store"), QByteArrayLiteral("x")}}},
        {"dot-file among bodies", {{f + u'/' + i + QStringLiteral("/.DS_Store"), QByteArrayLiteral("x")}}},
    };
    for (const HostileCase &hostile : cases) {
        SCOPED_TRACE(hostile.what);
        ExchangeStore store(QStringLiteral("hostile"));
        QList<ZipEntry> entries = {{f + QStringLiteral(".item"), folder->toJSON()},
                                   {f + u'/' + i + QStringLiteral(".item"), good->toJSON()},
                                   {f + u'/' + i + QStringLiteral("/fine.txt"), QByteArrayLiteral("fine")}};
        entries += hostile.entries;
        const QString dir = freshExchangeFolder(QStringLiteral("hostile-zip"));
        const QString archive = dir + QStringLiteral("/h.klvexp");
        ASSERT_TRUE(writeZip(archive, entries));
        const qsizetype before = store.recordCount();
        VHError error;
        const auto outcome = VHKelvaImporter().importFile(store.db(), archive, &error);
        ASSERT_TRUE(outcome) << error.toString().toStdString();
        EXPECT_GE(outcome->skipped, hostile.refusedAtLeast);
        EXPECT_EQ(outcome->folders, 1);
        EXPECT_EQ(outcome->imported, 1);
        EXPECT_EQ(outcome->attachments, 1);
        EXPECT_EQ(store.recordCount(), before + 3);
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/../escape.item")));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/escape.item")));
    }
}

TEST(KelvaExchange, AnArchiveThatExpandsBeyondReasonIsRefusedWhole)
{
    ExchangeStore store(QStringLiteral("expands"));
    const VHItemPtr folder = VHItem::itemWithTitle(QStringLiteral("F"), VHFolderTypeOther);
    const VHItemPtr album = VHItem::itemWithTitle(QStringLiteral("A"), VHItemTypeImages);
    QList<ZipEntry> entries = {{folder->uuid() + QStringLiteral(".item"), folder->toJSON()},
                               {folder->uuid() + u'/' + album->uuid() + QStringLiteral(".item"), album->toJSON()}};
    const QByteArray text = QByteArray("the same line again and again\n").repeated(20000);
    for (int n = 0; n < 20; ++n)
        entries.append({folder->uuid() + u'/' + album->uuid() + QStringLiteral("/part %1.txt").arg(n), text});
    const QString archive = freshExchangeFolder(QStringLiteral("expands")) + QStringLiteral("/e.klvexp");
    ASSERT_TRUE(writeZip(archive, entries));

    VHKelvaArchiveReader::Limits limits;
    limits.archiveFloor = 1 << 20;
    limits.maxArchiveRatio = 50;
    VHKelvaImporter importer;
    importer.setLimits(limits);
    const qsizetype before = store.recordCount();
    VHError error;
    EXPECT_FALSE(importer.importFile(store.db(), archive, &error));
    EXPECT_FALSE(error.description.isEmpty());
    EXPECT_EQ(store.recordCount(), before);
}

TEST(KelvaExchange, FilesThatAreNotArchivesAreReportedNotImported)
{
    ExchangeStore store(QStringLiteral("broken"));
    const QString dir = freshExchangeFolder(QStringLiteral("broken"));
    QFile text(dir + QStringLiteral("/plain.klvexp"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is no zip archive");
    text.close();
    for (const QString &path : QStringList{text.fileName(), dir + QStringLiteral("/missing.klvexp"), dir}) {
        VHError error;
        EXPECT_FALSE(VHKelvaImporter().importFile(store.db(), path, &error));
        EXPECT_EQ(error.code, VHExchangeError::Unreadable);
    }
}

TEST(KelvaExchange, AnUnwritableDestinationReportsAnErrorAndLeavesNothing)
{
    ExchangeStore store(QStringLiteral("unwritable"));
    const Sample sample(store);
    VHKelvaExporter exporter(store.db());
    const QString dir = freshExchangeFolder(QStringLiteral("unwritable"));
    const auto leftovers = [&dir] {
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    VHError error;
    // A folder that is a file, and one that does not exist.
    QFile blocker(dir + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(exporter.exportArchive(dir + QStringLiteral("/file/db.klvexp"), &error));
    EXPECT_FALSE(error.description.isEmpty());
    EXPECT_FALSE(exporter.exportArchive(dir + QStringLiteral("/none/db.klvexp"), &error));
    EXPECT_FALSE(exporter.exportFolder(dir + QStringLiteral("/file"), nullptr, &error));
    EXPECT_EQ(leftovers(), QStringList{QStringLiteral("file")});
    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    // A disk that fills up part way through.
    {
        const ScopedFileSizeLimit limit(64 * 1024);
        error = {};
        EXPECT_FALSE(exporter.exportArchive(dir + QStringLiteral("/db.klvexp"), &error));
        EXPECT_FALSE(error.description.isEmpty());
        EXPECT_FALSE(exporter.exportFolder(dir, nullptr, &error));
    }
    EXPECT_EQ(leftovers(), QStringList());
}

TEST(KelvaExchange, AFailedExportKeepsTheOldArchive)
{
    ExchangeStore store(QStringLiteral("replace"));
    const Sample sample(store);
    const QString dir = freshExchangeFolder(QStringLiteral("replace"));
    const QString archive = dir + QStringLiteral("/db.klvexp");
    ASSERT_TRUE(VHKelvaExporter(store.db()).exportArchive(archive));
    const QByteArray old = readFile(archive);
    // A damaged body fails the new archive part way through.
    QDirIterator bodies(store.folderPath, {QStringLiteral("*.data")}, QDir::Files, QDirIterator::Subdirectories);
    QString body;
    while (bodies.hasNext() && body.isEmpty()) {
        const QString path = bodies.next();
        if (VHUtils::isCanonicalUUID(QFileInfo(path).completeBaseName()))
            body = path;
    }
    ASSERT_FALSE(body.isEmpty());
    QFile damaged(body);
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    damaged.seek(damaged.size() - 5);
    damaged.write("xxxxx");
    damaged.close();
    VHError error;
    EXPECT_FALSE(VHKelvaExporter(store.db()).exportArchive(archive, &error));
    EXPECT_EQ(readFile(archive), old);
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("db.klvexp")});
}

TEST(KelvaExchange, FolderPackagesGetFreeNamesAndAStopKeepsOnlyTheFolders)
{
    ExchangeStore store(QStringLiteral("package"));
    const Sample sample(store);
    const QString dir = freshExchangeFolder(QStringLiteral("packages"));
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));
    const QString first = VHKelvaExporter::uniquePackagePath(dir, when);
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("Kelva Export - 20240506070809.klvexp"));
    ASSERT_TRUE(QDir().mkdir(first));
    EXPECT_EQ(QFileInfo(VHKelvaExporter::uniquePackagePath(dir, when)).fileName(),
              QStringLiteral("Kelva Export - 20240506070809 2.klvexp"));

    VHKelvaExporter exporter(store.db());
    VHError error;
    const auto whole = exporter.exportFolder(dir, nullptr, &error);
    ASSERT_TRUE(whole) << error.toString().toStdString();
    EXPECT_FALSE(whole->stopped);
    const QString albumDir = whole->path + u'/' + sample.pictures->uuid() + u'/' + sample.album->uuid();
    EXPECT_EQ(readFile(albumDir + QStringLiteral("/photo.jpg")), sample.first);
    EXPECT_EQ(readFile(albumDir + QStringLiteral("/photo 2.jpg")), sample.second);
    EXPECT_TRUE(QFileInfo::exists(whole->path + u'/' + sample.empty->uuid()));

    const std::atomic<bool> stop{true};
    const auto stopped = exporter.exportFolder(dir, &stop, &error);
    ASSERT_TRUE(stopped) << error.toString().toStdString();
    EXPECT_TRUE(stopped->stopped);
    EXPECT_NE(stopped->path, whole->path);
    EXPECT_EQ(stopped->items, 0);
    EXPECT_EQ(stopped->folders, whole->folders);
    QDirIterator it(stopped->path, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(stopped->path).relativeFilePath(it.next());
        EXPECT_FALSE(relative.contains(u'/')) << relative.toStdString(); // folder files and folders only
    }
}

// A folder export that dies part way must not look like a whole one: until the
// last file is written the package has only a hidden name.
TEST(KelvaExchange, AFolderExportHasItsNameOnlyWhenComplete)
{
    ExchangeStore store(QStringLiteral("hidden-export"));
    const Sample sample(store);
    const QString dir = freshExchangeFolder(QStringLiteral("hidden-export"));
    const auto visible = [&dir] { return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); };
    const auto hidden = [&dir] {
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(QRegularExpression(QStringLiteral("^\\.")));
    };

    QStringList seenVisible, seenHidden;
    QString taken;
    const VHFaultPoint::Scope fault([&](const char *point) {
        if (std::string_view(point) != "exportFolder.beforeRename")
            return;
        // What a kill now would leave: nothing under a package name.
        seenVisible = visible();
        seenHidden = hidden();
        // And the name it would take is taken meanwhile.
        taken = VHKelvaExporter::uniquePackagePath(dir, QDateTime::currentDateTime());
        QDir().mkdir(taken);
    });
    VHError error;
    const auto outcome = VHKelvaExporter(store.db()).exportFolder(dir, nullptr, &error);
    ASSERT_TRUE(outcome) << error.toString().toStdString();
    EXPECT_EQ(seenVisible, QStringList());
    ASSERT_EQ(seenHidden.size(), 1);
    EXPECT_NE(outcome->path, taken);
    EXPECT_TRUE(QFileInfo(outcome->path).fileName().startsWith(QStringLiteral("Kelva Export - ")));
    EXPECT_TRUE(hidden().isEmpty());
    EXPECT_EQ(visible().size(), 2);
    const QString albumDir = outcome->path + u'/' + sample.pictures->uuid() + u'/' + sample.album->uuid();
    EXPECT_EQ(readFile(albumDir + QStringLiteral("/photo.jpg")), sample.first);
}

// One item uuid under two archive folders (a hand-edited or hostile archive)
// must still give one item in one folder: a second record of the same uuid
// would leave the store with two items it cannot tell apart.
TEST(KelvaExchange, AnItemListedUnderTwoFoldersComesInOnce)
{
    ExchangeStore store(QStringLiteral("twice"));
    const VHItemPtr folderA = VHItem::itemWithTitle(QStringLiteral("A"), VHFolderTypeOther);
    const VHItemPtr folderB = VHItem::itemWithTitle(QStringLiteral("B"), VHFolderTypeOther);
    const VHItemPtr album = VHItem::itemWithTitle(QStringLiteral("album"), VHItemTypeImages);
    const QString a = folderA->uuid(), b = folderB->uuid(), i = album->uuid();
    const QString archive = freshExchangeFolder(QStringLiteral("twice")) + QStringLiteral("/t.klvexp");
    ASSERT_TRUE(writeZip(archive, {
        {a + QStringLiteral(".item"), folderA->toJSON()},
        {b + QStringLiteral(".item"), folderB->toJSON()},
        {a + u'/' + i + QStringLiteral(".item"), album->toJSON()},
        {a + u'/' + i + QStringLiteral("/one.txt"), QByteArrayLiteral("one")},
        {b + u'/' + i + QStringLiteral(".item"), album->toJSON()},
        {b + u'/' + i + QStringLiteral("/two.txt"), QByteArrayLiteral("two")},
    }));
    const qsizetype before = store.recordCount();
    VHError error;
    const auto outcome = VHKelvaImporter().importFile(store.db(), archive, &error);
    ASSERT_TRUE(outcome) << error.toString().toStdString();
    EXPECT_EQ(outcome->folders, 2);
    EXPECT_EQ(outcome->imported, 1);
    EXPECT_EQ(outcome->attachments, 1);
    EXPECT_GE(outcome->skipped, 2); // the second listing and its body
    EXPECT_EQ(store.recordCount(), before + 4);
    std::lock_guard locked(store.db());
    int listed = 0;
    for (const VHItemPtr &folder : store.db().folderItems()) {
        for (const VHItemPtr &item : folder->childItems())
            listed += item->uuid() == i ? 1 : 0;
    }
    EXPECT_EQ(listed, 1);
    const VHItemPtr imported = store.db().itemWithUID(i);
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->parentItem()->uuid().toStdString(), a.toStdString());
    EXPECT_EQ(imported->childItems().size(), 1);
}
