#pragma once

#include "VHItem.h"
#include "VHSortKey.h"

#include <QList>
#include <QString>

#include <optional>

// One attachment as the attachment view shows it: plain values copied from the
// record under the store's lock, never a pointer into the store, so the view
// can keep and sort them on the GUI thread while the store reloads.
struct VHFileRow
{
    QString uuid;
    QString title;
    QString fileName;               // as imported; exports and previews use it
    std::optional<quint64> fileSize; // absent for an empty file
    qint64 dateCreated = 0;
    qint64 dateModified = 0;

    static VHFileRow fromItem(const VHItem &attachment);

    // The byte count that sorting and totals use: absent counts 0.
    quint64 size() const { return fileSize.value_or(0); }

    // Orders rows in place; rows that compare equal keep their order, and None
    // (the user never chose a key) keeps the order given.
    static void sort(QList<VHFileRow> &rows, VHSortKey sorting, bool descending);
};

using VHFileRowList = QList<VHFileRow>;
