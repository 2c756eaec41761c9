#pragma once

#include <QString>

// The store's states. Only VHDatabase sets them; every change is announced with
// VHDatabase::stateChanged.
enum VHDatabaseState : int {
    VHDatabaseStateNone = 0,             // no config loaded
    VHDatabaseStateLocked = 1,           // config loaded, no verified password
    VHDatabaseStateDeleted = 2,          // the package or its config.data is gone
    VHDatabaseStateLoading = 3,          // the items are being read
    VHDatabaseStateRestoring = 4,        // a backup is being copied over the package
    VHDatabaseStateLoaded = 5,           // items loaded and usable
    VHDatabaseStateWrongPassword = 6,    // the password given did not unlock the key material
    VHDatabaseStateUnlocked = 7,         // password verified, items not yet loaded
    VHDatabaseStateConfigChanged = 8,    // password taken away or config.data changed
    VHDatabaseStateCloudUnavailable = 9, // iCloud storage chosen, which this platform never has
    VHDatabaseStateError = 10,           // the last pass failed; lastError() says why
};

// Where the package lives. The codes are stored in the user defaults of both
// programs ("StorageType").
enum VHDatabaseStorageType : int {
    VHDatabaseStorageTypeUndefined = 0, // nothing chosen yet (first run)
    VHDatabaseStorageTypeLocal = 1,     // the shared container of both programs
    VHDatabaseStorageTypeCloud = 2,     // iCloud: never available here
    VHDatabaseStorageTypeDropbox = 3,   // a folder the user chose
};

// "VHDatabaseStorageTypeLocal" etc.; "VHDatabaseStorageTypeUndefined" for any
// code other than 1, 2 and 3.
QString vhStorageTypeString(int storageType);
