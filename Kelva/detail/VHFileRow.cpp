/*
 * Copies an attachment record into a plain row and orders lists of such rows by a chosen key.
 */
#include "VHFileRow.h"

#include <QJsonValue>

#include <algorithm>

VHFileRow VHFileRow::fromItem(const VHItem &attachment)
{
    VHFileRow row;
    row.uuid = attachment.uuid();
    row.title = attachment.title();
    row.fileName = attachment.dataValue(QStringLiteral("fileName")).toString();
    // Sizes are stored as JSON numbers (doubles); a negative or non-numeric one
    // from a damaged file counts as absent.
    const QJsonValue size = attachment.dataValue(QStringLiteral("fileSize"));
    // A missing value is not a double either, so fileSize stays unset and size() answers 0.
    if (size.isDouble() && size.toDouble() >= 0)
        row.fileSize = quint64(size.toDouble());
    row.dateCreated = attachment.dateCreated();
    row.dateModified = attachment.dateModified();
    return row;
}

void VHFileRow::sort(QList<VHFileRow> &rows, VHSortKey sorting, bool descending)
{
    // Descending swaps the operands instead of negating the result: two equal values must give
    // false both ways, as std::stable_sort requires. Two sizes of 5 therefore keep their order in
    // either direction.
    const auto ordered = [descending](auto a, auto b) { return descending ? b < a : a < b; };
    switch (sorting) {
    case VHSortKey::Title:
        std::stable_sort(rows.begin(), rows.end(), [descending](const VHFileRow &a, const VHFileRow &b) {
            // Titles that differ only in case, such as "Plan" and "plan", compare as 0 and keep
            // the order they came in.
            const int c = a.title.compare(b.title, Qt::CaseInsensitive);
            return descending ? c > 0 : c < 0;
        });
        break;
    case VHSortKey::DateCreated:
        std::stable_sort(rows.begin(), rows.end(),
            [&](const VHFileRow &a, const VHFileRow &b) { return ordered(a.dateCreated, b.dateCreated); });
        break;
    case VHSortKey::DateModified:
        std::stable_sort(rows.begin(), rows.end(),
            [&](const VHFileRow &a, const VHFileRow &b) { return ordered(a.dateModified, b.dateModified); });
        break;
    case VHSortKey::Size:
        std::stable_sort(rows.begin(), rows.end(),
            [&](const VHFileRow &a, const VHFileRow &b) { return ordered(a.size(), b.size()); });
        break;
    case VHSortKey::None:
        break;
    }
}
