#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The passwords a password row was saved with, and the one rule by which every
// writer of an item (the detail pane, the helper's save and update, a merge of
// two programs' edits) records a change of password.
//
// Stored under "passwordHistory" (older files: "_passwordHistory"), a row key
// maps to an array of {"value", "timestamp"} entries, oldest first; a timestamp
// is seconds since 2001-01-01 UTC with fraction, and an entry whose date is not
// known has none. The newest entry is the row's current password once any
// writer following the rule has changed it.
class VHPasswordHistory final
{
public:
    VHPasswordHistory() = delete;

    struct Entry
    {
        QString password;
        std::optional<double> timestamp; // none when the entry carries no usable date
    };

    // The entries of one row, newest first. Entries that are not objects are
    // passed over; a missing or non-numeric value or date reads as none.
    static QList<Entry> entries(const QJsonObject &data, const QString &key);

    // Records in `data` that the row `key` goes from `before` to `after` at `now`:
    // - equal values, or no value after (the row was emptied of its value), add
    //   nothing;
    // - otherwise `after` is appended, dated `now`; first, when `before` is a
    //   password the history does not end with (it was set by something that
    //   kept no history: an import, an older version, another program), `before`
    //   is appended so it is not lost, dated `beforeSince` when the caller knows
    //   when it was stored, else undated.
    // Either way the history ends up under the current key name and the older
    // one is gone; an empty history is removed.
    static void record(QJsonObject &data, const QString &key, const QJsonValue &before, const QJsonValue &after,
                       double now, std::optional<double> beforeSince = std::nullopt);
};
