#pragma once

#include <QJsonObject>
#include <QString>

class VHItem;

// The three-way merge of one item at a save, for when another program (the
// helper, a second window, a sync engine) wrote the item while the user edited
// it. `base` is the record as the edit began, `theirs` the record stored now
// and `ours` the edit: base with the user's title and data.
//
// Each field is merged on its own: a field only the other side changed keeps
// its value, a field only the user changed takes the user's, and where both
// changed it differently the user's wins. That holds for the title, the row
// values of "fields", every other key of the data, and each member of a custom
// field (matched by its "key") and of a captured form field (matched by its
// "name", and among equal names by their order). A custom field the other side
// added or removed is added or removed, unless the user changed it.
//
// The password history is the stored one (the user does not edit it), and each
// password row of the item's type records its change from the stored value to
// the merged one by VHPasswordHistory's rule; a password the other side stored
// and the user replaced is thereby kept, dated when the other side wrote it.
//
// Pure: no locks, no store; any thread.
class VHItemMerge final
{
public:
    VHItemMerge() = delete;

    struct Result
    {
        QString title;
        QJsonObject data;
        // The other side changed the title or the data since the edit began.
        bool changedUnderneath = false;
        // Both sides changed a field, differently: the user's value was kept.
        bool conflict = false;
    };

    // `now`: the moment of the save, seconds since 2001-01-01 UTC with fraction.
    static Result merge(const VHItem &base, const VHItem &theirs, const VHItem &ours, double now);
};
