/*
 * Builds the surroundings for exchange tests: throwaway databases in folders of their own,
 * hand-made zip archives, and a way to make file writes fail. The ExchangeStore constructor opens
 * a database, and the add helpers then save folders, items and attachments into it, parents before
 * children. The items, body and recordCount methods read the result back, so a test can compare a
 * store before and after an import. The store's setup and add helpers report trouble as test
 * failures, while the zip and file helpers report it through what they return.
 */
#include "ExchangeTestSupport.h"

#include "FolderOfType.h"
#include "TestEnvironment.h"
#include "VHAttachmentStore.h"
#include "VHPrivateFolder.h"
#include "VHTypes.h"
#include "VHUtils.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>
#include <zip.h>

#include <csignal>
#include <mutex>
#include <sys/resource.h>

QString freshExchangeFolder(const QString &name)
{
    // Part of a UUID follows the name, so that two calls with the same name get folders of their
    // own.
    const QString path = TestEnvironment::root() + QStringLiteral("/exchange/") + name + u'-'
                         + VHUtils::generateUUID().left(8);
    QDir().mkpath(path);
    return path;
}

ExchangeStore::ExchangeStore(const QString &name)
    : folderPath(freshExchangeFolder(name)), crypto(std::make_unique<VHCrypto>())
{
    VHDatabase::Environment environment;
    environment.sharedContainer = folderPath + QStringLiteral("/container");
    // The database gets a bare pointer. The store keeps ownership, so the VHCrypto has to outlive
    // the database.
    environment.crypto = crypto.get();
    environment.passPauseMs = 20;
    environment.deletionProbePauseMs = 20;
    environment.readRetryLimitMs = 300;
    database = std::make_unique<VHDatabase>(environment);
    database->setStorageType(VHDatabaseStorageTypeDropbox);
    database->setStorageURL(folderPath);
    VHError error;
    // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(database->setupDefaultDatabaseWithPassword(QStringLiteral("exchange pw"), &error))
        << error.toString().toStdString();
}

ExchangeStore::~ExchangeStore()
{
    // The database goes first, while the VHCrypto it was given still exists.
    database.reset();
}

VHItemPtr ExchangeStore::folder(qint64 type)
{
    return folderOfType(*database, type);
}

VHItemPtr ExchangeStore::addFolder(const QString &title, qint64 type)
{
    const VHItemPtr folder = VHItem::itemWithTitle(title, type, 50);
    EXPECT_TRUE(database->saveItem(folder));
    return folder;
}

VHItemPtr ExchangeStore::addItem(const VHItemPtr &folder, const QString &title, qint64 type)
{
    const VHItemPtr item = VHItem::itemWithTitle(title, type);
    item->setField(QStringLiteral("note"), QString(QStringLiteral("note of ") + title));
    item->setParentItem(folder);
    EXPECT_TRUE(database->saveItem(item));
    return item;
}

VHItemPtr ExchangeStore::addAttachment(const VHItemPtr &item, const QString &fileName, const QByteArray &bytes)
{
    // A source folder for each call lets the file keep its exact name, even when two attachments
    // share one.
    const QString source = VHUtils::tmpDirectory() + QStringLiteral("/source-") + VHUtils::generateUUID();
    EXPECT_TRUE(VHPrivateFolder::ensure(source));
    QFile file(source + u'/' + fileName);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const VHItemPtr attachment = VHItem::itemWithTitle(fileName);
    QJsonObject data = attachment->data();
    data.insert(QStringLiteral("fileName"), fileName);
    // The origin is the folder alone; the name within it is in "fileName".
    data.insert(QStringLiteral("fileOrigin"), source);
    data.insert(QStringLiteral("fileSize"), qint64(bytes.size()));
    // The edits were made to a local copy, so they reach the item only through setData.
    attachment->setData(data);
    attachment->setParentItem(item);
    VHError error;
    EXPECT_TRUE(VHAttachmentStore(*database).saveDataItems({attachment}, nullptr, &error))
        << error.toString().toStdString();
    QDir(source).removeRecursively();
    return attachment;
}

QByteArray ExchangeStore::body(const VHItemPtr &attachment)
{
    // A body that cannot be loaded comes back empty, just like an attachment of zero bytes.
    return VHAttachmentStore(*database).loadDataForItem(attachment).value_or(QByteArray());
}

QHash<QString, VHItemPtr> ExchangeStore::items()
{
    std::lock_guard locked(*database);
    QHash<QString, VHItemPtr> all;
    for (const VHItemPtr &folder : database->folderItems()) {
        // Only direct children of folders are visited, so attachments, which hang below items,
        // stay out. A uuid met twice keeps the later item.
        for (const VHItemPtr &item : folder->childItems())
            all.insert(item->uuid(), item);
    }
    return all;
}

qsizetype ExchangeStore::recordCount()
{
    std::lock_guard locked(*database);
    return database->itemCount();
}

bool writeZip(const QString &path, const QList<ZipEntry> &entries)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return false;
    QList<QByteArray> keep; // libzip reads the bytes at zip_close
    for (const ZipEntry &entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        zip_int64_t index;
        if (entry.directory) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            keep.append(entry.bytes);
            // The list may move its QByteArrays as it grows, but their heap data stays put, so
            // earlier pointers remain valid. The last argument 0 leaves the memory ours to free.
            zip_source_t *source = zip_source_buffer(archive, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
            index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
        }
        if (index < 0) {
            // Discarding frees the archive without writing anything to the path.
            zip_discard(archive);
            return false;
        }
        // Unix modes sit in the upper 16 bits of the attributes: the default 0100600 is 0x8180 and
        // is stored as 0x81800000.
        zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                         zip_uint32_t(entry.mode) << 16);
    }
    return zip_close(archive) == 0;
}

QStringList unzipList(const QString &archive)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
    unzip.waitForFinished(60000);
    QStringList names = QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Sorted, so tests can compare names without depending on the order in the archive.
    names.sort();
    return names;
}

bool unzipInto(const QString &archive, const QString &folder)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("-d"), folder});
    // The exit code means something only after a normal exit, so a timeout and a crash are ruled
    // out first.
    return unzip.waitForFinished(60000) && unzip.exitStatus() == QProcess::NormalExit && unzip.exitCode() == 0;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

ScopedFileSizeLimit::ScopedFileSizeLimit(unsigned long bytes)
{
    rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    m_previous = limit.rlim_cur;
    // Only the soft limit changes, so it can be raised again without privileges. SIGXFSZ is
    // ignored before the limit applies, since its default action would end the process instead of
    // letting the write fail.
    limit.rlim_cur = bytes;
    ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Restoring the saved value rather than "unlimited" lets scopes nest: an inner one gives back
    // the outer one's limit.
    limit.rlim_cur = m_previous;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}
