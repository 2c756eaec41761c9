#pragma once

#include "VHDatabase.h"

#include <mutex>

// The store's folder of `type` (a VHFolderType), or null; takes the store's
// lock. Header only, so that benchmarks use it without the test library.
inline VHItemPtr folderOfType(VHDatabase &store, qint64 type)
{
    std::lock_guard locked(store);
    for (const VHItemPtr &folder : store.folderItems()) {
        if (folder->type() == type)
            return folder;
    }
    return nullptr;
}
