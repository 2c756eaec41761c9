#pragma once

#include "VHError.h"
#include "VHImportResult.h"
#include "VHItem.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class VHDatabase;

// What one import did to the store, for the summary the user sees.
struct VHImportOutcome
{
    int imported = 0;    // new items (folders and attachments not counted)
    int attachments = 0; // new attachments
    int folders = 0;     // new folders
    int skipped = 0;     // records or entries that were not taken (broken, unknown, refused, already there)
    QStringList skipReasons; // why, for the first few skipped records, where the importer can tell
    int incomplete = 0;      // items imported without parts of their record that could not be read
    QStringList incompleteReasons; // what those parts were, for the first few
};

// An importer turns one chosen file into new folders and items of the open
// database. Every importer is registered once at start, in menu order; the
// import menu lists the registry and the driver runs the chosen importer on a
// background thread.
//
// Lock discipline: an importer reads and maps its file without the store's
// lock and takes the lock only to place and save items, in batches, so the
// interface never waits for more than one batch.
class VHDatabaseImporter
{
public:
    VHDatabaseImporter() = default;
    virtual ~VHDatabaseImporter() = default;

    virtual QString name() const = 0;       // the menu title
    virtual QString infoText() const = 0;   // the open panel's hint; empty for none
    virtual QString extensions() const = 0; // the one file-name extension the panel allows

    // Imports the file at `path` into `database`, which must be unlocked.
    // nullopt with `error` when the file cannot be read at all or nothing could
    // be saved; an import that saved some items and then failed answers nullopt
    // too, with the count so far in `partial`.
    [[nodiscard]] virtual std::optional<VHImportOutcome> importFile(VHDatabase &database, const QString &path,
                                                                    VHError *error = nullptr,
                                                                    VHImportOutcome *partial = nullptr) = 0;

    // ---- Registry (GUI thread) ----
    // The registered importers in registration order. Registering the same
    // importer twice lists it twice.
    static QList<std::shared_ptr<VHDatabaseImporter>> importers();
    static void registerImporter(std::shared_ptr<VHDatabaseImporter> importer);
    // Registers 1Password, LastPass and Kelva, in this order, once per process.
    static void registerStandardImporters();
    // The first registered importer with this name, or null.
    static std::shared_ptr<VHDatabaseImporter> importerNamed(const QString &name);

    // ---- Folders (caller holds the store's lock) ----
    static VHItemPtr folderForUUID(const VHDatabase &database, const QString &uuid);
    // Exact, case-sensitive title and equal type.
    static VHItemPtr folderForTitle(const VHDatabase &database, const QString &title, qint64 type);
    // The standard folder of a folder type: the first of that type in the
    // store's folder order (sort index, then uuid), else a new one that is saved
    // at once. Null for a type that has no standard folder (Trash, Favorites,
    // unknown codes), or with `error` when the new folder could not be saved.
    // Answers are cached per type for the importer's current import.
    VHItemPtr getFolder(VHDatabase &database, qint64 folderType, VHError *error = nullptr);
    // The title a new standard folder gets; empty for other types.
    static QString standardFolderTitle(qint64 folderType);
    // Forgets the cache; each import starts with this.
    void resetFolderCache() { m_folderCache.clear(); }
    // Folders getFolder made since the last saveMapped began.
    int foldersCreated() const { return m_foldersCreated; }

    // True when the store is open and unlocked (loaded, or in a reload pass);
    // else the error.
    static bool checkUnlocked(const VHDatabase &database, VHError *error);

    // The reasons a file's records were skipped, as one clause: "the record on
    // line 3 is cut short; the record on line 9 … and 4 more" when `skipped`
    // records had more reasons than were kept.
    static QString reasonsText(const QStringList &reasons, int skipped);
    // The error of a file that held records, none of which could be imported.
    static VHError nothingImportable(const VHImportResult &mapped);

    // How many items one save hands the store. Their files are made durable
    // together, and the store holds its lock only to put them in place, a
    // slice at a time; this bounds what a failure leaves to count.
    static constexpr int saveBatchSize = 2000;

protected:
    // Files mapped items into the standard folders of their types (under the
    // store's lock) and saves them in batches. Items of a folder type
    // without a standard folder are skipped and counted.
    [[nodiscard]] std::optional<VHImportOutcome> saveMapped(VHDatabase &database, const VHImportResult &mapped,
                                                            VHError *error, VHImportOutcome *partial);

private:
    QHash<qint64, QString> m_folderCache; // folder type -> folder uuid
    int m_foldersCreated = 0;
};

// The error domain of import and export failures that are not POSIX errors.
namespace VHExchangeError {
QString domain(); // "VHExchange"
enum Code {
    Locked = 1,       // the database is not unlocked
    Unreadable = 2,   // the file is not an archive of the expected kind
    NoFolder = 3,     // a folder could not be found or made
    Busy = 4,         // another import or export runs
    Stopped = 5,      // the user stopped it
    Unavailable = 6,  // no importer of that kind
    NothingToImport = 7, // the file is of the right kind but yields no item
};
VHError make(Code code, const QString &description);
} // namespace VHExchangeError
