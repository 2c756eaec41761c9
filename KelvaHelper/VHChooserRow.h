#pragma once

#include "VHItem.h"

#include <QString>

// One row of the login chooser: an item row, or the thin line between the site's
// logins and the others. An immutable value built off the GUI thread; `record`
// is a copy of the stored item taken when the row was built, so the row never
// points into a record that the store's update thread refreshes, and the copy is
// what a choice hands back to the browser.
struct VHChooserRow
{
    QString uuid;
    QString title;
    QString info;      // the grey second line
    QString imageName; // the item type's image
    QString url;       // the login's address, for its site icon; empty when none
    qint64 type = 0;
    VHItemPtr record;  // null for the separator

    bool isSeparator() const { return !record; }
};
