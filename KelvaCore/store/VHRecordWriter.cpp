/*
 * Saves, moves and removes record files in a package and brings the item table in line with what
 * reached the disk. A single save works out its path from the item, its parent and its
 * grandparent, then writes encrypted JSON there. Large saves run planGroup(), stageGroup() and
 * commitGroup() in that order: paths and JSON are settled first, the encrypted data is written
 * beside its target, and the commit renames it into place or falls back on saveRecord().
 * saveRecord() does not check the master key itself, so its callers do that first. One record that
 * fails does not stop the others, and the first failure is the one reported.
 */
#include "VHRecordWriter.h"

#include "VHAssert.h"
#include "VHConfigFile.h"
#include "VHCrypto.h"
#include "VHDatabase.h"
#include "VHItemTable.h"
#include "VHOwnChanges.h"
#include "VHPackagePaths.h"
#include "VHPresenterProxy.h"
#include "VHStoreLog.h"
#include "VHTypes.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Goes by the type alone, not by whether an attachment exists, so such a record gets its folder
// even while it has nothing to put there.
bool holdsAttachments(qint64 type)
{
    return type == VHItemTypeImages || type == VHItemTypeFolder;
}

// Cuts at the last slash: "/p/A/B.x" gives "/p/A". A path without a slash comes back whole,
// because left() takes a negative length as the entire string.
QString folderOf(const QString &path)
{
    return path.left(path.lastIndexOf(u'/'));
}

VHError posixError(int code)
{
    return VHError::posix(code, QString::fromLocal8Bit(std::strerror(code)));
}

} // namespace

// When the config file's signature equals the one noted at the last pass, the configuration in
// memory is used and the file is not read again. Otherwise the file is loaded and decoded first.
// Either way the key in memory is then tested against that configuration, and each refusal comes
// with an error that tells the cases apart.
bool VHRecordWriter::isOurKeyCurrent(const QString &package, VHError *error) const
{
    // Another program may have replaced the database since this one unlocked it,
    // and the key manager keeps its key across a lock: records written with it
    // would be unreadable there, and our config would lock its items away. Runs
    // inside the coordinated write, so the config cannot change while we look.
    if (!m_state.configSignature || !m_state.crypto.hasMasterKey())
        return true; // a database being made, or nothing to write with anyway
    const QString path = VHPackagePaths::configFile(package);
    const std::optional<VHFileSignature> now = VHFileSignature::of(path);
    if (!now) {
        // Not there, or not to be looked at: either way nothing is replaced, and
        // the user is told which.
        struct stat status {};
        // No signature could be taken although lstat() finds the file: that is reported as EAGAIN,
        // a condition that may pass. If lstat() fails too, errno gives the reason, and ENOENT or
        // ENOTDIR becomes the database's own "missing" error.
        const int code = ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? EAGAIN : errno;
        vhSetError(error, code == ENOENT || code == ENOTDIR ? VHDatabase::missingError(package) : posixError(code));
        return false;
    }
    std::optional<QJsonObject> configuration;
    if (*now == *m_state.configSignature) {
        configuration = m_state.configuration;
    } else {
        // Changed since our last pass: a password changed elsewhere keeps the key.
        VHError failure;
        const std::optional<QByteArray> bytes = m_state.proxy->loadData(path, &failure);
        if (!bytes) {
            vhSetError(error, failure);
            return false;
        }
        configuration = VHConfigFile::decode(*bytes, &failure);
        if (!configuration) {
            vhSetError(error, {VHDatabase::errorDomain(), VHDatabase::KeyFileDamaged,
                               QStringLiteral("The database's key file is damaged")});
            return false;
        }
    }
    if (m_state.crypto.holdsMasterKeyOf(*configuration))
        return true;
    vhSetError(error, {VHDatabase::errorDomain(), VHDatabase::DatabaseReplaced,
                       QStringLiteral("The database was replaced by another program")});
    return false;
}

// The key is checked once for the whole list, before the first write, so a replaced database is
// refused with nothing written.
bool VHRecordWriter::saveRecords(const VHItemList &items, const QString &package, VHError *error)
{
    if (!isOurKeyCurrent(package, error)) {
        qCWarning(vhStoreLog).noquote() << "saveItem:" << error->toString();
        return false;
    }
    bool all = true;
    for (const VHItemPtr &item : items) {
        VHError one;
        if (!saveRecord(item, package, &one)) {
            // The flag also marks the first failure. If the second and third of three records
            // fail, the caller gets the second's error, and the first record stays saved.
            if (all)
                vhSetError(error, one);
            all = false;
        }
    }
    return all;
}

// The table is changed last, so a failed write leaves it as it was; a folder made on the way stays
// on disk.
bool VHRecordWriter::saveRecord(const VHItemPtr &item, const QString &package, VHError *error)
{
    VH_ASSERT(item && !item->uuid().isNull(), "UUID cannot be null.");
    VHPresenterProxy &proxy = *m_state.proxy;
    const QString uuid = item->uuid();
    // The parent as the store knows it: a caller may hand in a copy.
    VHItemPtr parent = item->parentItem();
    if (parent) {
        VH_ASSERT(!parent->uuid().isNull(), "ParentItem UUID cannot be null.");
        parent = m_state.items.storedParent(parent);
    }
    // The path rule needs up to two levels above the record. A top-level folder passes two empty
    // uuids, an item only its folder's, and an attachment its item's and that item's folder's.
    const VHItemPtr grandparent = parent ? parent->parentItem() : nullptr;
    VHError failure;
    const std::optional<QString> base = VHPackagePaths::recordBase(
        package, uuid, parent ? parent->uuid() : QString(), grandparent ? grandparent->uuid() : QString(), &failure);
    bool ok = base.has_value();
    // A folder's own folder, and that of a record holding attachments, exist
    // before the record does; mostly they exist already.
    if (ok && (!parent || holdsAttachments(item->type())) && !QFileInfo(*base).isDir()) {
        ok = proxy.createDirectoryAtURL(*base, &failure);
        if (!ok)
            qCWarning(vhStoreLog).noquote() << "saveItem:createDirectoryAtURL:" << failure.toString();
    }
    if (ok) {
        // Empty JSON means the item could not be serialized. The write is then skipped, so an
        // existing record file is not overwritten with nothing.
        const QByteArray json = item->toJSON(&failure);
        ok = !json.isEmpty() && writeRecordFile(*base + u'.' + VHPackagePaths::itemExtension(), json, &failure);
    }
    if (!ok) {
        qCWarning(vhStoreLog).noquote() << "saveItem:" << failure.toString();
        vhSetError(error, failure);
        return false;
    }
    // Entered below the table's own parent, not the copy the caller's item may point to.
    m_state.items.enterSaved(item, parent);
    return true;
}

bool VHRecordWriter::writeRecordFile(const QString &path, const QByteArray &json, VHError *error)
{
    // The folder is made only when the write finds it missing: no mkdir for
    // every save into a folder that exists.
    VHPresenterProxy &proxy = *m_state.proxy;
    VHError failure;
    if (proxy.saveEncryptedData(json, path, &failure))
        return true;
    // Only a missing folder is worth a second attempt; a full disk or a denied write would fail
    // the same way again. The second attempt reports straight to the caller.
    if (failure.domain != QLatin1String("NSPOSIXErrorDomain") || failure.code != ENOENT) {
        vhSetError(error, failure);
        return false;
    }
    return proxy.createDirectoryAtURL(folderOf(path), error) && proxy.saveEncryptedData(json, path, error);
}

// Three paths share one base: the record file, the data file and, with the empty suffix, the
// folder of the same name. Paths that do not exist are skipped, so a removal that stopped halfway
// can be repeated. The first failure ends the loop, which means that a record file that cannot be
// removed keeps its data and its folder.
bool VHRecordWriter::removeRecordFiles(const QString &base, VHWriteGroup *folders, VHError *error)
{
    VHPresenterProxy &proxy = *m_state.proxy;
    // The record first: once it is gone the item is gone, whatever remains.
    const QString suffixes[] = {u'.' + VHPackagePaths::itemExtension(), u'.' + VHPackagePaths::dataExtension(),
                                QString()};
    for (const QString &suffix : suffixes) {
        const QString path = base + suffix;
        if (!proxy.fileExistsAtURL(path))
            continue;
        if (!proxy.removeItemAtURL(path, error, folders))
            return false;
    }
    return true;
}

// Other folders are searched only for a uuid the table marks as collided, which spares ordinary
// removals a file check in every folder. A copy left behind would still be there when the package
// is next read. Failures are only logged, because the removal the caller asked for has already
// succeeded.
void VHRecordWriter::removeStrayCopies(const QString &uuid, const QString &parentUuid, const QString &package,
                                       VHWriteGroup *folders)
{
    if (!m_state.items.isCollided(uuid))
        return;
    for (const VHItemPtr &folder : m_state.items.folderItems()) {
        if (folder->uuid() == parentUuid)
            continue;
        const std::optional<QString> base = VHPackagePaths::recordBase(package, uuid, folder->uuid(), {});
        if (!base || !m_state.proxy->fileExistsAtURL(*base + u'.' + VHPackagePaths::itemExtension()))
            continue;
        VHError failure;
        if (!removeRecordFiles(*base, folders, &failure))
            qCWarning(vhStoreLog).noquote() << "deleteItems:" << failure.toString();
    }
}

bool VHRecordWriter::removeRecord(const VHItemPtr &given, const QString &package, VHError *error)
{
    // The table's own record, with its children: a caller may hand in a copy,
    // which the table would not know to remove.
    const VHItemPtr stored = m_state.items.recordWithUID(given->uuid());
    // A record the table does not know is still removed from disk, by the path its own parents
    // give.
    const VHItemPtr &item = stored ? stored : given;
    const std::optional<QString> base = VHPackagePaths::recordBase(package, *item, error);
    if (!base || !removeRecordFiles(*base, nullptr, error)) {
        qCWarning(vhStoreLog).noquote() << "deleteItem:" << error->toString();
        return false;
    }
    // Duplicates are looked for one level below a folder. An item is searched by its own uuid, and
    // a top-level folder by those of its children, whose copies elsewhere would outlive it. An
    // attachment, whose parent has a parent itself, is left out.
    if (const VHItemPtr parent = item->parentItem(); parent && !parent->parentItem()) {
        removeStrayCopies(item->uuid(), parent->uuid(), package, nullptr);
    } else if (!parent) {
        for (const VHItemPtr &child : item->childItems())
            removeStrayCopies(child->uuid(), item->uuid(), package, nullptr);
    }
    // An item goes with its attachments, whose files went with its folder.
    if (item->parentItem())
        m_state.items.enterRemoved(item);
    else
        m_state.items.enterRemovedFolder(item);
    return true;
}

// Files go one record at a time, but the table is updated once, with the records that succeeded.
// If b fails among a, b and c, then a and c leave the table, b stays in it, and the answer is
// false with b's error.
bool VHRecordWriter::removeRecords(const VHItemList &items, const QString &package, const char *logTag,
                                   VHWriteGroup *folders, VHError *error)
{
    bool all = true;
    VHItemList removed;
    for (const VHItemPtr &given : items) {
        VH_ASSERT(given && !given->uuid().isNull(), "UUID cannot be null.");
        // The table's own record, as in removeRecord().
        const VHItemPtr stored = m_state.items.recordWithUID(given->uuid());
        const VHItemPtr &item = stored ? stored : given;
        const VHItemPtr parent = item->parentItem();
        VH_ASSERT(parent && !parent->uuid().isNull(), "ParentItem UUID cannot be null.");
        VHError one;
        const std::optional<QString> base = VHPackagePaths::recordBase(package, *item, &one);
        if (!base || !removeRecordFiles(*base, folders, &one)) {
            qCWarning(vhStoreLog).noquote() << logTag << one.toString();
            if (all)
                vhSetError(error, one);
            all = false;
            continue;
        }
        if (!parent->parentItem())
            removeStrayCopies(item->uuid(), parent->uuid(), package, folders);
        removed.append(item);
    }
    m_state.items.enterRemoved(removed);
    return all;
}

// Each record moves in two steps: its own folder, if it has one, then the record file. The table
// learns of all successful moves together after the loop, so parentItem() still gives the old
// place while the paths are worked out. Each record must have a parent, so top-level folders
// cannot be passed here.
bool VHRecordWriter::moveRecords(const VHItemList &items, const VHItemPtr &folder, const QString &package,
                                 VHWriteGroup *folders, VHError *error)
{
    VHPresenterProxy &proxy = *m_state.proxy;
    bool all = true;
    VHItemList moved;
    QSet<const VHItem *> seen; // records enter the table after the loop: one named twice moves once
    for (const VHItemPtr &item : items) {
        VH_ASSERT(item && !item->uuid().isNull(), "UUID cannot be null.");
        const VHItemPtr parent = item->parentItem();
        VH_ASSERT(parent && !parent->uuid().isNull(), "ParentItem UUID cannot be null.");
        if (parent == folder || seen.contains(item.get()))
            continue;
        seen.insert(item.get());
        VHError one;
        const std::optional<QString> from = VHPackagePaths::recordBase(package, *item, &one);
        const std::optional<QString> to =
            from ? VHPackagePaths::recordBase(package, item->uuid(), folder->uuid(), {}, &one) : std::nullopt;
        const QString itemSuffix = u'.' + VHPackagePaths::itemExtension();
        bool ok = from && to;
        bool movedFolder = false;
        const QString toFolder = folderOf(*to);
        // Runs before both moves, because a record without a folder of its own reaches only the
        // second. Once the folder exists, the second call costs no more than the check.
        const auto ensureFolder = [&] {
            if (QFileInfo(toFolder).isDir())
                return true;
            // A new folder adds an entry to the folder above it, so that one needs the sync as
            // well.
            if (folders)
                folders->noteFolder(folderOf(toFolder));
            return proxy.createDirectoryAtURL(toFolder, &one);
        };
        if (ok && proxy.fileExistsAtURL(*from)) {
            ok = ensureFolder() && proxy.moveItemAtURL(*from, *to, &one, folders);
            movedFolder = ok;
        }
        if (ok) {
            ok = ensureFolder() && proxy.moveItemAtURL(*from + itemSuffix, *to + itemSuffix, &one, folders);
            // The attachments' folder and the record file must end up on the same side. If the
            // file cannot follow, the folder goes back. A failure of that step is logged on its
            // own, and the caller still gets the error that caused it.
            if (!ok && movedFolder) {
                VHError ignored;
                if (!proxy.moveItemAtURL(*to, *from, &ignored, folders))
                    qCWarning(vhStoreLog).noquote() << "moveItems:toFolder:" << ignored.toString();
            }
        }
        if (!ok) {
            qCWarning(vhStoreLog).noquote() << "moveItems:toFolder:" << one.toString();
            if (all)
                vhSetError(error, one);
            all = false;
            continue;
        }
        moved.append(item);
    }
    m_state.items.enterMoved(moved, folder);
    return all;
}

// ---------------------------------------------------------------------------
// Saves of many records

void VHRecordWriter::Group::fail(const VHError &error)
{
    // Later failures leave the first one in place.
    if (all)
        failure = error;
    all = false;
}

VHRecordWriter::Group::~Group()
{
    if (!keyTag.isEmpty())
        OPENSSL_cleanse(keyTag.data(), size_t(keyTag.size()));
}

// Adds one entry for each item, in the given order, so the range passed to commitGroup() counts in
// the same positions. An empty target marks what cannot be staged, including a record whose path
// or JSON failed. Those errors are dropped here because saveRecord() repeats both steps at commit
// and reports them.
void VHRecordWriter::planGroup(const VHItemList &items, const QString &package, Group *group) const
{
    group->package = package;
    group->saves.reserve(items.size());
    for (const VHItemPtr &item : items) {
        VH_ASSERT(item && !item->uuid().isNull(), "UUID cannot be null.");
        Pending pending;
        pending.item = item;
        pending.parent = m_state.items.storedParent(item->parentItem());
        // Folders and records holding attachments need folders of their own:
        // those few are written directly when the group commits.
        if (pending.parent && !holdsAttachments(item->type())) {
            const VHItemPtr grandparent = pending.parent->parentItem();
            VHError failure;
            const std::optional<QString> base =
                VHPackagePaths::recordBase(package, item->uuid(), pending.parent->uuid(),
                                           grandparent ? grandparent->uuid() : QString(), &failure);
            if (base) {
                pending.target = *base + u'.' + VHPackagePaths::itemExtension();
                pending.json = item->toJSON(&failure);
                if (pending.json.isEmpty())
                    pending.target.clear();
            }
        }
        group->saves.append(std::move(pending));
    }
}

// Being static, it has no m_state to reach, which is what lets it run while the store's lock is
// free. The group must not be used elsewhere meanwhile.
void VHRecordWriter::stageGroup(Group *group, VHCrypto &crypto)
{
    // The tag is the key itself, read before the first record is encrypted. Should the key change
    // during the loop, the tag still holds the earlier one, and commitGroup() finds the group
    // stale.
    group->keyTag = crypto.masterKey();
    for (Pending &pending : group->saves) {
        if (pending.target.isEmpty())
            continue;
        VHError failure;
        const std::optional<QByteArray> encrypted = crypto.encryptDataWithMasterPassword(pending.json, &failure);
        // The plain text is not needed again: a direct write at commit serializes the item anew.
        pending.json.clear();
        if (!encrypted) {
            pending.target.clear(); // tried again, and reported, at commit
            continue;
        }
        // The answer is the index that rename() takes later. A negative one means failure, with
        // the errno value in stageError.
        pending.staged = group->files.stage(pending.target, *encrypted, &pending.stageError);
    }
    // The data has to be on disk before any rename. Otherwise a power cut could leave a record's
    // name on incomplete content.
    group->files.syncData();
}

// The range is half open, so 250 saves could be committed as [0, 100), [100, 200) and [200, 250),
// with the key checked anew in each call. The outcome is gathered in the group's flag and first
// failure. A failed key check leaves the range's records unwritten.
void VHRecordWriter::commitGroup(Group *group, const QString &package, qsizetype from, qsizetype to)
{
    VHError replaced;
    if (!isOurKeyCurrent(package, &replaced)) {
        qCWarning(vhStoreLog).noquote() << "saveItem:" << replaced.toString();
        group->fail(replaced);
        return;
    }
    VHPresenterProxy &proxy = *m_state.proxy;
    // Staged under another key (the database was locked and unlocked
    // meanwhile) or for another package: everything is written afresh.
    const QByteArray key = m_state.crypto.masterKey();
    const bool stale = key != group->keyTag || package != group->package;
    for (qsizetype i = from; i < to; ++i) {
        Pending &pending = group->saves[i];
        const VHItemPtr parent = m_state.items.storedParent(pending.item->parentItem());
        // The order of the tests matters further down: a target is set only for a record planned
        // with a parent, so when all three pass, the parent is not null and may be used.
        bool direct = stale || pending.target.isEmpty() || parent != pending.parent;
        if (!direct) {
            // The parent may have moved meanwhile, and with it the record's place.
            const VHItemPtr grandparent = parent->parentItem();
            VHError ignored;
            const std::optional<QString> base =
                VHPackagePaths::recordBase(package, pending.item->uuid(), parent->uuid(),
                                           grandparent ? grandparent->uuid() : QString(), &ignored);
            // Covers an attachment whose item went from folder A to folder B after planning. The
            // parent is still the same item, but the path now runs through B, and the staged file
            // lies beside the old place.
            direct = !base || *base + u'.' + VHPackagePaths::itemExtension() != pending.target;
        }
        if (!direct && pending.staged < 0) {
            // ENOSPC, for example, is reported without another attempt, and the loop goes on to
            // the next record.
            if (pending.stageError != ENOENT) {
                const VHError failure = posixError(pending.stageError);
                qCWarning(vhStoreLog).noquote() << "saveItem:" << failure.toString();
                group->fail(failure);
                continue;
            }
            direct = true; // its folder is missing: made by the direct write
        }
        if (!direct) {
            int code = 0;
            if (group->files.rename(pending.staged, &code)) {
                // The rename does not pass through the proxy, so the write is noted here by hand.
                proxy.ownChanges().recordWrite(pending.target);
                m_state.items.enterSaved(pending.item, parent);
                continue;
            }
            // ENOENT falls through to the direct write, which makes the folder if it vanished
            // after staging.
            if (code != ENOENT) {
                const VHError failure = posixError(code);
                qCWarning(vhStoreLog).noquote() << "saveItem:" << failure.toString();
                group->fail(failure);
                continue;
            }
        }
        VHError failure;
        // Writes the item as it is now, whereas a staged file holds it as it was when planned.
        // saveRecord() logs its own failures and enters the table itself.
        if (!saveRecord(pending.item, package, &failure))
            group->fail(failure);
    }
}
