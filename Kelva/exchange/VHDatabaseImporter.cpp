/*
 * Keeps the process-wide list of importers and does the part of an import they share: filing
 * mapped items into folders and saving them. The list sits behind its own mutex, apart from the
 * store's lock. saveMapped goes through the items batch by batch: under the store's lock it checks
 * the state and asks getFolder for a parent, and after letting go it saves. A failure ends the
 * run, with the counts so far handed out through partial.
 */
#include "VHDatabaseImporter.h"

#include "VH1PasswordImporter.h"
#include "VHDatabase.h"
#include "VHKelvaImporter.h"
#include "VHLastPassImporter.h"
#include "VHTypes.h"

#include <QCoreApplication>

#include <mutex>

namespace {

struct Registry
{
    std::mutex mutex;
    QList<std::shared_ptr<VHDatabaseImporter>> importers;
    bool standardRegistered = false;
};

// Made on first use, so registering an importer does not depend on the order of static
// initialisation across files; the language makes this first call thread-safe.
Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

QString VHExchangeError::domain()
{
    return QStringLiteral("VHExchange");
}

VHError VHExchangeError::make(Code code, const QString &description)
{
    return {domain(), code, description};
}

QList<std::shared_ptr<VHDatabaseImporter>> VHDatabaseImporter::importers()
{
    std::lock_guard guard(registry().mutex);
    // The copy is made while the guard still holds, so the caller can walk it without the mutex;
    // the shared pointers keep the importers alive.
    return registry().importers;
}

void VHDatabaseImporter::registerImporter(std::shared_ptr<VHDatabaseImporter> importer)
{
    // Keeps null out of the list, since importerNamed calls name() on its entries untested.
    if (!importer)
        return;
    std::lock_guard guard(registry().mutex);
    registry().importers.append(std::move(importer));
}

void VHDatabaseImporter::registerStandardImporters()
{
    {
        // The inner scope lets go of the mutex before registerImporter takes it again; std::mutex
        // is not recursive, so holding on would deadlock. Setting the flag in the same locked step
        // as the test lets just one of two concurrent callers through.
        std::lock_guard guard(registry().mutex);
        if (registry().standardRegistered)
            return;
        registry().standardRegistered = true;
    }
    registerImporter(std::make_shared<VH1PasswordImporter>());
    registerImporter(std::make_shared<VHLastPassImporter>());
    registerImporter(std::make_shared<VHKelvaImporter>());
}

std::shared_ptr<VHDatabaseImporter> VHDatabaseImporter::importerNamed(const QString &name)
{
    std::lock_guard guard(registry().mutex);
    for (const std::shared_ptr<VHDatabaseImporter> &importer : std::as_const(registry().importers)) {
        // name() runs with the registry's mutex held, so an implementation must not call back into
        // the registry.
        if (importer->name() == name)
            return importer;
    }
    return nullptr;
}

VHItemPtr VHDatabaseImporter::folderForUUID(const VHDatabase &database, const QString &uuid)
{
    for (const VHItemPtr &folder : database.folderItems()) {
        if (folder->uuid() == uuid)
            return folder;
    }
    return nullptr;
}

VHItemPtr VHDatabaseImporter::folderForTitle(const VHDatabase &database, const QString &title, qint64 type)
{
    for (const VHItemPtr &folder : database.folderItems()) {
        if (folder->type() == type && folder->title() == title)
            return folder;
    }
    return nullptr;
}

QString VHDatabaseImporter::standardFolderTitle(qint64 folderType)
{
    switch (folderType) {
    case VHFolderTypeWebLogins:
        return QCoreApplication::translate("VHDatabaseImporter", "Web Logins");
    case VHFolderTypeWallet:
        return QCoreApplication::translate("VHDatabaseImporter", "Wallet");
    case VHFolderTypeAccounts:
        return QCoreApplication::translate("VHDatabaseImporter", "Accounts");
    case VHFolderTypeOther:
        return QCoreApplication::translate("VHDatabaseImporter", "Other");
    case VHFolderTypeNotes:
        return QCoreApplication::translate("VHDatabaseImporter", "Notes");
    case VHFolderTypePictures:
        return QCoreApplication::translate("VHDatabaseImporter", "Pictures");
    case VHFolderTypeDocuments:
        return QCoreApplication::translate("VHDatabaseImporter", "Documents");
    default:
        return {};
    }
}

VHItemPtr VHDatabaseImporter::getFolder(VHDatabase &database, qint64 folderType, VHError *error)
{
    const QString title = standardFolderTitle(folderType);
    // Null with error left untouched: this is how saveMapped tells a type without a folder from a
    // failed save.
    if (title.isEmpty())
        return nullptr;
    // saveMapped already holds this lock when it calls, so the store's lock has to let the same
    // thread take it twice.
    std::lock_guard locked(database);
    // The cache only saves the walk; a folder removed meanwhile is looked for again.
    const QString cached = m_folderCache.value(folderType);
    if (!cached.isEmpty()) {
        const VHItemPtr folder = database.itemWithUID(cached);
        // A cached uuid counts only while it still names a folder of this type at the top level.
        if (folder && folder->type() == folderType && !folder->parentItem())
            return folder;
        m_folderCache.remove(folderType);
    }
    for (const VHItemPtr &folder : database.folderItems()) {
        // Matched by type, not title, so a renamed folder, or one titled in another language, is
        // found and not made a second time.
        if (folder->type() == folderType) {
            m_folderCache.insert(folderType, folder->uuid());
            return folder;
        }
    }
    const VHItemPtr folder = VHItem::itemWithTitle(title, folderType);
    if (!database.saveItem(folder, error))
        return nullptr;
    ++m_foldersCreated;
    m_folderCache.insert(folderType, folder->uuid());
    return folder;
}

bool VHDatabaseImporter::checkUnlocked(const VHDatabase &database, VHError *error)
{
    // Each reload pass (another program's write, or this work's own) shows the
    // store as loading while it runs. Loading is reached only from an unlocked
    // store, and the work begins only on a loaded one, so a pass is no reason
    // to stop halfway; a lock is.
    const VHDatabaseState state = database.state();
    if (state == VHDatabaseStateLoaded || state == VHDatabaseStateLoading)
        return true;
    vhSetError(error, VHExchangeError::make(
                          VHExchangeError::Locked,
                          QCoreApplication::translate("VHDatabaseImporter", "The database is not unlocked.")));
    return false;
}

QString VHDatabaseImporter::reasonsText(const QStringList &reasons, int skipped)
{
    QString text = reasons.join(QStringLiteral("; "));
    // With 3 reasons and 7 skipped records, 4 are left to mention. Without reasons the text stays
    // empty, however many were skipped.
    const int more = skipped - int(reasons.size());
    if (!reasons.isEmpty() && more > 0)
        text += QCoreApplication::translate("VHDatabaseImporter", " and %n more record(s)", nullptr, more);
    return text;
}

VHError VHDatabaseImporter::nothingImportable(const VHImportResult &mapped)
{
    const int skipped = mapped.skippedRecords + mapped.unknownRecords;
    const QString text = mapped.skipReasons.isEmpty()
        ? QCoreApplication::translate("VHDatabaseImporter", "The file holds no records.")
        : QCoreApplication::translate("VHDatabaseImporter", "Nothing in the file could be imported: %1.")
              .arg(reasonsText(mapped.skipReasons, skipped));
    return VHExchangeError::make(VHExchangeError::NothingToImport, text);
}

std::optional<VHImportOutcome> VHDatabaseImporter::saveMapped(VHDatabase &database, const VHImportResult &mapped,
                                                              VHError *error, VHImportOutcome *partial)
{
    // The importer object stays in the registry between imports, so a cache or count from an
    // earlier run, perhaps into another database, has to go first.
    resetFolderCache();
    m_foldersCreated = 0;
    VHImportOutcome outcome;
    outcome.skipped = mapped.skippedRecords + mapped.unknownRecords;
    outcome.skipReasons = mapped.skipReasons;
    outcome.incomplete = mapped.incompleteRecords;
    outcome.incompleteReasons = mapped.incompleteReasons;
    // The common way out of a failure. The outcome is captured by reference, so partial gets the
    // counts as they stand at that moment.
    const auto fail = [&](const VHError &failure) {
        outcome.folders = m_foldersCreated;
        if (partial)
            *partial = outcome;
        vhSetError(error, failure);
        return std::nullopt;
    };
    // 4500 items go in three rounds: 0 to 1999, 2000 to 3999 and 4000 to 4499.
    for (qsizetype start = 0; start < mapped.items.size(); start += saveBatchSize) {
        VHError failure;
        VHItemList batch;
        {
            std::lock_guard locked(database);
            // Tested anew in each round, because the lock is let go between rounds and the
            // database may have been locked meanwhile.
            if (!checkUnlocked(database, &failure))
                return fail(failure);
            const qsizetype end = qMin(start + saveBatchSize, mapped.items.size());
            for (qsizetype i = start; i < end; ++i) {
                const VHImportedItem &imported = mapped.items.at(i);
                const VHItemPtr folder = getFolder(database, imported.folderType, &failure);
                if (!folder) {
                    // An error here means the folder could not be saved and ends the import; no
                    // error means the type has no standard folder, and just this item is skipped.
                    if (!failure.isNull())
                        return fail(failure);
                    ++outcome.skipped;
                    continue;
                }
                imported.item->setParentItem(folder);
                batch.append(imported.item);
            }
        }
        // Without our hold on the lock: the store syncs the batch's files without it.
        if (!database.saveItems(batch, &failure)) {
            // A failed save may have placed part of the batch; the items now found in the store
            // are counted, so that partial includes them.
            std::lock_guard locked(database);
            for (const VHItemPtr &item : std::as_const(batch))
                outcome.imported += database.recordWithUID(item->uuid()) ? 1 : 0;
            return fail(failure);
        }
        outcome.imported += int(batch.size());
    }
    outcome.folders = m_foldersCreated;
    return outcome;
}
