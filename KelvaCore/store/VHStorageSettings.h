#pragma once

#include "VHDatabaseTypes.h"

#include <QByteArray>
#include <QCborMap>
#include <QString>

class Defaults;
class VHDatabase;

// The storage settings one program keeps in its user defaults ("StorageType",
// "StorageURL", "UbiquityIdentityToken"): where the package lives. Both programs
// read, write, apply and exchange them only through this class, so that one rule
// holds everywhere: only the chosen-folder storage carries a folder, and only the
// cloud storage carries an identity token. A folder or token left behind by an
// earlier choice is dropped when written, ignored when read, never applied to a
// store and never sent to the helper.
class VHStorageSettings final
{
public:
    explicit VHStorageSettings(Defaults &defaults) : m_defaults(defaults) {}

    // ---- Reading ----
    // The stored type; Undefined when none is stored or the code names no storage.
    VHDatabaseStorageType type() const;
    // The chosen folder; empty unless the stored type is the chosen-folder storage.
    QString folder() const;
    // The cloud identity token; empty unless the stored type is the cloud storage.
    QByteArray cloudToken() const;
    // Whether a storage was chosen (the set-up assistant has run).
    bool isChosen() const { return type() != VHDatabaseStorageTypeUndefined; }
    // A chosen-folder storage whose folder is unknown or no longer a folder: the
    // store must not start, the user has to find the database again.
    bool isFolderMissing() const;

    // ---- Writing ----
    // Stores the type with its folder and token (each kept only for the storage
    // it belongs to; any other stored one is removed), then syncs the defaults.
    void write(VHDatabaseStorageType type, const QString &folder, const QByteArray &cloudToken = {});

    // ---- Applying ----
    // Points `store` at the stored location (type, folder, token) under its lock.
    // Returns false and leaves the store alone when no storage was chosen or the
    // chosen folder is unknown. The caller asks for the update pass.
    bool applyTo(VHDatabase &store) const;
    // Points `store` at `type` and, for the chosen-folder storage, `folder`.
    static void point(VHDatabase &store, VHDatabaseStorageType type, const QString &folder);

    // ---- The link to the helper ----
    // The dictionary the main program sends the helper ("doChangeConfiguration"):
    // the type, the folder and the token where they belong. Empty when no storage
    // was chosen: the helper is told nothing then.
    QCborMap linkConfiguration() const;

    enum class Received {
        Absent,         // the dictionary holds no storage settings
        Changed,        // stored; the store must follow
        Unchanged,      // the same location is stored already: nothing to do
        NoStorageType,  // "StorageType" is no storage code: ignored
        CloudNotHere,   // the cloud storage does not exist on this platform: ignored
        NoFolder,       // a chosen-folder storage without an absolute folder path: ignored
    };
    // The helper's side: takes the storage settings of a received dictionary into
    // the defaults when they name another location than the stored one (a folder
    // is compared in its clean form). Does not sync.
    Received receive(const QCborMap &configuration);

    // The folder as it is stored: an absolute, clean path; empty when `path` is none.
    static QString checkedFolder(const QString &path);

private:
    Defaults &m_defaults;
};
