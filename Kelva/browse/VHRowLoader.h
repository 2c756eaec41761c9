#pragma once

#include "VHItemRow.h"

class VHDatabase;

// Builds the rows of the lists from the store. Each function takes the store's
// lock only to copy what the rows need, builds and sorts the rows after releasing
// it, and may run on any thread (the panes run it on a worker).
namespace VHRowLoader {

// Every folder of the store (Favorites and Trash among them), in sidebar order.
VHItemRows loadFolders(VHDatabase &store);

// What the item list shows for a folder: Favorites (502) lists the favourite
// untrashed items of every folder, Trash (501) the trashed items, any other
// folder its untrashed children; a folder the store no longer holds, or none
// (an empty uuid), lists nothing. Sorted by `sorting` and `descending`.
VHItemRows loadItems(VHDatabase &store, const QString &folderUuid, qint64 folderType, qint64 sorting,
                     bool descending);

} // namespace VHRowLoader
