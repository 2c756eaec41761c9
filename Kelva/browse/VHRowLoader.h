#pragma once

#include "VHItemRow.h"
#include "VHSortKey.h"

class VHDatabase;

// Builds the rows of the lists from the store. Each function takes the store's
// lock only to copy what the rows need (or, through an index of its own,
// VHRowIndex, to walk the folders), builds and sorts the rows after releasing
// it, and may run on any thread. The item list keeps an index of its own
// instead, brought up to date for each refill.
namespace VHRowLoader {

// Every folder of the store (Favorites and Trash among them), in sidebar order.
VHItemRows loadFolders(VHDatabase &store);

// What the item list shows for a folder: Favorites (502) lists the favourite
// untrashed items of every folder, Trash (501) the trashed items, any other
// folder its untrashed children; a folder the store no longer holds, or none
// (an empty uuid), lists nothing. Sorted by `sorting` and `descending`.
VHItemRows loadItems(VHDatabase &store, const QString &folderUuid, qint64 folderType, VHSortKey sorting,
                     bool descending);

// The untrashed direct children of every folder that match `searchString`
// (see matches()), each once, sorted like loadItems(), through an index of its
// own (VHRowIndex; the lists keep theirs). An empty string, or a store without
// folders, finds nothing.
VHItemRows searchItems(VHDatabase &store, const QString &searchString, VHSortKey sorting, bool descending);

// Whether a record matches a search (VHSearchText): its title, or a string value
// of its fields, holds the needle as a plain substring once both are upper-cased.
// `upperNeedle` is the search string upper-cased.
bool matches(const VHItemRow::Source &source, const QString &upperNeedle);

} // namespace VHRowLoader
