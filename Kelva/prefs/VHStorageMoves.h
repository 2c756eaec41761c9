#pragma once

#include "VHDatabaseTypes.h"
#include "VHPreferencesJobs.h"
#include "VHPreferencesServices.h"

#include <QString>

// The decisions and the work of moving the database between its storage
// locations, without widgets: the General pane asks the questions and shows the
// progress, this says what to ask and does the move.
//
// The move itself is the store's mover: it never removes the only copy, refuses
// the live package's own folder, copies across filesystems and holds both
// packages against the other program. The settings name the new place once the
// package is whole there, before the source is removed (a journal in them lets
// the next start finish or undo a move a kill interrupted), and only then is
// the helper told the new place; a failed move leaves the settings, and the
// store, where they were.
class VHStorageMoves final
{
public:
    VHStorageMoves() = delete;

    enum class Action {
        None,     // the current location, or no location: nothing to do
        ToLocal,  // into this computer's shared container
        ToCloud,  // does not exist here: the user is told
        ToFolder, // into a folder the user chooses
    };
    // What choosing the location `tag` (1, 2, 3) does when the database is in `current`.
    static Action actionFor(VHDatabaseStorageType current, int tag);

    enum class FolderCheck {
        Free,              // no database there
        HoldsDatabase,     // another database is there: ask before replacing it
        IsCurrentLocation, // the database is already there (or the folder is inside it)
        NotAFolder,
    };
    // Looks at `folder` as a destination; file checks only, no store lock.
    static FolderCheck checkFolder(const VHPreferencesServices &services, const QString &folder);
    // Whether this computer's container already holds a database.
    static bool localHoldsDatabase(const VHPreferencesServices &services);
    // Where the settings say the database is; empty when they name no place.
    static QString livePackage(const VHPreferencesServices &services);

    // The moves; they run off the GUI thread. On success the settings name the
    // new location and the helper is sent them.
    static VHJobResult moveToLocal(const VHPreferencesServices &services);
    static VHJobResult moveToFolder(const VHPreferencesServices &services, const QString &folder);
};
