/*
 * Merges the contents of one archive into an unlocked store, adding records but never overwriting
 * those already there. The archive is read in full first, then a planning pass under the lock
 * sorts its contents into new folders, new items and new bodies. These are saved in that order,
 * because an item needs its folder in the store and a body needs its item. The lock is released
 * between steps, so each step looks its targets up again by uuid instead of relying on the plan.
 */
#include "VHKelvaImporter.h"

#include "VHAttachmentStore.h"
#include "VHDatabase.h"
#include "VHExchangeTree.h"
#include "VHLeftovers.h"
#include "VHPrivateFolder.h"
#include "VHTypes.h"
#include "VHUtils.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <mutex>

namespace {

struct NewItem
{
    VHItemPtr item;
    QString folder; // the store folder it goes into
};

// Points into the archive contents, so those must outlive the list of these entries.
struct NewBody
{
    const VHKelvaArchiveReader::Body *body;
    QString item; // the store item it belongs to
};

// A child without a fileSize reads as size 0 and so matches an empty body. The import relies on
// this, since it leaves fileSize out for empty bodies.
bool hasAttachment(const VHItemPtr &item, const QString &fileName, quint64 size)
{
    for (const VHItemPtr &child : item->childItems()) {
        const QJsonObject data = child->data();
        if (data.value(QStringLiteral("fileName")).toString() == fileName
            && quint64(data.value(QStringLiteral("fileSize")).toDouble(0)) == size)
            return true;
    }
    return false;
}

// Accepts null, which gives false, so lookup results can be passed in directly. A folder record
// that has a parent does not count.
bool isStoreFolder(const VHItemPtr &record)
{
    return record && vhIsFolderType(record->type()) && !record->parentItem();
}

// A private folder for the plain bodies in flight, removed with everything in it.
class Scratch
{
public:
    Scratch()
    {
        const QString base = VHUtils::tmpDirectory();
        if (base.isEmpty())
            return;
        const QString path = base + u'/' + VHLeftovers::scratchName(QStringLiteral("import"));
        if (VHPrivateFolder::ensure(path))
            m_path = path;
    }
    // The check matters: a QDir built from an empty path means the current directory, which would
    // then be removed.
    ~Scratch()
    {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    QString path() const { return m_path; }

private:
    QString m_path;
};

} // namespace

// Nothing is rolled back on failure: folders, batches and attachments saved before it stay in the
// store, and `partial` receives the counts reached so far.
std::optional<VHImportOutcome> VHKelvaImporter::importFile(VHDatabase &database, const QString &path,
                                                           VHError *error, VHImportOutcome *partial)
{
    VHImportOutcome outcome;
    const auto fail = [&](const VHError &failure) {
        if (partial)
            *partial = outcome;
        vhSetError(error, failure);
        return std::nullopt;
    };
    VHError failure;
    if (!checkUnlocked(database, &failure))
        return fail(failure);

    // Reading and checking the whole archive needs no lock.
    VHKelvaArchiveReader reader(m_limits);
    if (!reader.open(path, &failure))
        return fail(failure);
    const std::optional<VHKelvaArchiveReader::Contents> contents = reader.read(&failure);
    if (!contents)
        return fail(failure);
    outcome.skipped = contents->refused + contents->ignored;

    // What is new, decided against the store as it is now.
    VHItemList newFolders;
    QList<NewItem> newItems;
    QList<NewBody> newBodies;
    QSet<QString> claimed; // item uuids this import already took
    {
        std::lock_guard locked(database);
        // The store may have been locked while the archive was being read, so the first check no
        // longer counts.
        if (!checkUnlocked(database, &failure))
            return fail(failure);
        for (const VHKelvaArchiveReader::Folder &folder : contents->folders) {
            QString target;
            const VHItemPtr same = database.recordWithUID(folder.uuid);
            if (isStoreFolder(same)) {
                target = folder.uuid;
            } else if (same || !folder.folder) {
                // The uuid names something else, or the archive lacks the folder file.
                outcome.skipped += int(folder.items.size()) + (folder.folder ? 1 : 0);
                continue;
            } else if (const VHItemPtr alike = folderForTitle(database, folder.folder->title(), folder.folder->type())) {
                // Only the target changes here: the store folder keeps its own uuid and data, and
                // the archive's folder record is not saved.
                target = alike->uuid();
            } else {
                newFolders.append(folder.folder);
                target = folder.uuid;
            }
            for (const VHKelvaArchiveReader::Item &item : folder.items) {
                // An item listed again under another folder is taken once,
                // from its first listing, bodies included.
                if (claimed.contains(item.item->uuid())) {
                    outcome.skipped += 1 + int(item.bodies.size());
                    continue;
                }
                // Claimed even when the store already has the item, so a second listing cannot
                // queue its bodies twice.
                claimed.insert(item.item->uuid());
                const VHItemPtr existing = database.recordWithUID(item.item->uuid());
                QString owner;
                if (existing) {
                    ++outcome.skipped;
                    const VHItemPtr parent = existing->parentItem();
                    // An existing item takes new bodies only if it sits directly in a store folder
                    // and its type holds attachments. Otherwise owner stays empty and its bodies
                    // are skipped.
                    if (parent && isStoreFolder(parent) && VHExchangeTree::holdsAttachments(existing->type()))
                        owner = existing->uuid();
                } else {
                    newItems.append({item.item, target});
                    if (VHExchangeTree::holdsAttachments(item.item->type()))
                        owner = item.item->uuid();
                }
                for (const VHKelvaArchiveReader::Body &body : item.bodies) {
                    if (owner.isEmpty() || (existing && hasAttachment(existing, body.name, body.size)))
                        ++outcome.skipped;
                    else
                        newBodies.append({&body, owner});
                }
            }
        }
    }

    // Saved before the items, which look up their target folder in the store below.
    if (!newFolders.isEmpty()) {
        std::lock_guard locked(database);
        if (!checkUnlocked(database, &failure) || !database.saveItems(newFolders, &failure))
            return fail(failure);
        outcome.folders = int(newFolders.size());
    }

    // If saveBatchSize were 100, 250 items would go in as 100, 100 and 50.
    for (qsizetype start = 0; start < newItems.size(); start += saveBatchSize) {
        VHItemList batch;
        {
            std::lock_guard locked(database);
            if (!checkUnlocked(database, &failure))
                return fail(failure);
            const qsizetype end = qMin(start + saveBatchSize, newItems.size());
            for (qsizetype i = start; i < end; ++i) {
                const NewItem &entry = newItems.at(i);
                const VHItemPtr folder = database.itemWithUID(entry.folder);
                if (!isStoreFolder(folder))
                    return fail(VHExchangeError::make(VHExchangeError::NoFolder,
                                                      tr("A folder was removed while the import ran.")));
                // The item may have reached the store since the plan was made, as the lock was
                // free in between.
                if (database.recordWithUID(entry.item->uuid())) {
                    ++outcome.skipped;
                    continue;
                }
                entry.item->setParentItem(folder);
                batch.append(entry.item);
            }
        }
        // Without our hold on the lock: the store syncs the batch's files without it.
        if (!database.saveItems(batch, &failure)) {
            // A failed save may still have stored part of the batch, so the items are looked up
            // one by one to keep the reported count right.
            std::lock_guard locked(database);
            for (const VHItemPtr &item : std::as_const(batch))
                outcome.imported += database.recordWithUID(item->uuid()) ? 1 : 0;
            return fail(failure);
        }
        outcome.imported += int(batch.size());
    }

    if (newBodies.isEmpty())
        return outcome;
    // Each body is unpacked into a private folder, encrypted into the package
    // and removed at once.
    const Scratch scratch;
    if (scratch.path().isEmpty())
        return fail(VHError::posix(EACCES, tr("No private folder for the attachments.")));
    VHAttachmentStore attachments(database);
    for (const NewBody &entry : std::as_const(newBodies)) {
        const QString file = scratch.path() + u'/' + entry.body->name;
        // A body that cannot be extracted is counted as skipped and does not end the import,
        // unlike a failed save below.
        if (!reader.extractBody(*entry.body, file, &failure)) {
            ++outcome.skipped;
            continue;
        }
        const VHItemPtr attachment = VHItem::itemWithTitle(entry.body->name);
        QJsonObject data = attachment->data();
        data.insert(QStringLiteral("fileName"), entry.body->name);
        // Together with fileName this gives the location of the file just extracted.
        data.insert(QStringLiteral("fileOrigin"), scratch.path());
        if (entry.body->size != 0)
            data.insert(QStringLiteral("fileSize"), qint64(entry.body->size));
        attachment->setData(data);
        bool saved = false;
        VHItemPtr owner;
        {
            std::lock_guard locked(database);
            owner = database.recordWithUID(entry.item);
        }
        if (owner) {
            // Encrypted without the store's lock; an owner removed meanwhile fails the save.
            attachment->setParentItem(owner);
            saved = attachments.saveDataItems({attachment}, nullptr, &failure);
        }
        // Removed before the result is checked, so the plain copy goes whether or not the save
        // worked.
        QFile::remove(file);
        // The owner can vanish before the lookup, leaving it null, or during the save, which
        // reports ItemGone. Both end in the same message.
        const bool ownerGone =
            !owner || (failure.domain == VHDatabase::errorDomain() && failure.code == VHDatabase::ItemGone);
        if (!saved)
            return fail(ownerGone ? VHExchangeError::make(VHExchangeError::NoFolder,
                                                          tr("An item was removed while the import ran."))
                                  : failure);
        ++outcome.attachments;
    }
    return outcome;
}
