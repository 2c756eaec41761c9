#pragma once

#include "VHBackups.h"
#include "VHStorageMover.h"

#include <functional>

class Defaults;
class VHDatabase;
class VHHelperProxy;
class VHUrlOpener;

// What the preferences work with. The program passes the process-wide objects;
// tests pass a store in a temporary folder, a fake helper, and faults to inject
// into moves and backups.
struct VHPreferencesServices
{
    VHDatabase &store;
    Defaults &defaults;
    VHHelperProxy &helper;
    VHUrlOpener &urlOpener;
    VHStorageMover::Options moverOptions = {};
    VHBackups::Options backupOptions = {};
    // Long work keeps its progress sheet up at least this long, so that it does
    // not flash by and the user sees that something happened.
    int minimumProgressMs = 1000;
    // Whether the program is locked: while it is, the panes start no work on
    // the store or its files. Null: never locked.
    std::function<bool()> locked = {};
};
