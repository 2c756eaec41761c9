#pragma once

#include "VHRowItem.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>

class VHItem;

// The rows of the detail pane for one item: a header for the item's kind and the
// catalogue rows of its type in their groups, the user's custom fields, the
// captured web-form fields (edit mode only), the note and the item's dates.
//
// Building reads only the item handed in (a copy, never a record of the store)
// and the catalogue, so it runs on any thread.
class VHDetailRows final
{
    Q_DECLARE_TR_FUNCTIONS(VHDetailRows)

public:
    VHRowItemList rows;
    // Where the next new custom row goes: just past the custom fields, or where
    // their header would go when there are none.
    qsizetype insertIndex = 0;

    // `now` decides which stored dates lie in the future and how the item dates
    // read ("Today", "Yesterday").
    static VHDetailRows generateRowItems(
        const VHItem &item, bool editMode, const QDateTime &now = QDateTime::currentDateTime());

    // An item date (whole seconds since 2001-01-01 UTC, 0 = unset) as the item
    // info rows show it; empty for 0. A date that would lie after `now` was
    // written as seconds since 1970 and is read so.
    static QString formatItemDate(qint64 stored, const QDateTime &now);
    static QDateTime itemDate(qint64 stored, const QDateTime &now);

    // Keys of the fixed rows.
    static QString customGroupKey() { return QStringLiteral("customRowGroupHeader"); }
    static QString formGroupKey() { return QStringLiteral("formFieldGroupHeader"); }
    static QString noteGroupKey() { return QStringLiteral("noteGroupHeader"); }
    static QString infoGroupKey() { return QStringLiteral("itemInfoGroupHeader"); }
    static QString formFieldKey(const QString &name) { return QStringLiteral("formfield_") + name; }
    // The custom-fields header row, also made when the first custom row is added.
    static VHRowItemPtr customGroupHeader();
    // A custom row as the user adds it: "Untitled", no value, a fresh uuid as key.
    static VHRowItemPtr newCustomRow(qint64 type);
};
