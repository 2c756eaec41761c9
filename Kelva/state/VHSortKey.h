#pragma once

#include <QtGlobal>

// What a list is sorted by. The numbers are the ones the settings store
// (ItemViewSorting, FileViewSorting, ImageViewSorting), so they never change.
// None is the key of a list whose order the user never chose: the file lists
// keep the stored order, the item list orders by uuid alone.
enum class VHSortKey : qint64 {
    None = 0,
    Title = 1,
    DateCreated = 11,
    DateModified = 12,
    Size = 21,
};

// The key a stored number names; a number naming none (a settings file edited
// by hand, a key of a later version) is None.
VHSortKey vhSortKeyFromStored(qint64 stored);
