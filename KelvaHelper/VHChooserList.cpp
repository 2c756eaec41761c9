/*
 * Builds the chooser's rows from a login source. Matching items are copied while the source is
 * walked, and each copy is then turned into a row with title, URL, image and one info line. A
 * search text gives one flat list of web logins; without it, the logins of the current site come
 * first and the other items of the wanted kind follow, each group sorted by title.
 */
#include "VHChooserList.h"

#include "VHHostMatcher.h"
#include "VHItemData.h"
#include "VHItemDescriptor.h"
#include "VHLoginSource.h"
#include "VHTypes.h"

#include <QSet>

#include <algorithm>

namespace {

const QString NoteKey = QStringLiteral("note");

QString scalarText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    // Up to 15 significant digits: 12 gives "12" and 0.1 gives "0.1", without the binary rounding
    // tail. Whole numbers of up to 15 digits print without an exponent.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Null, missing, array and object values give no text, which lets the caller fall back to the
    // type's label.
    return {};
}

// A login read without a "fields" entry keeps its values in its data itself.
QJsonObject fieldsOf(const VHItem &item)
{
    // Only a missing entry falls back to the data; one that is present but not an object gives
    // empty fields.
    const QJsonObject data = item.data();
    const QJsonValue fields = data.value(VHItemData::Fields);
    return fields.isUndefined() ? data : fields.toObject();
}

bool containsText(const QJsonValue &value, const QString &text)
{
    return value.isString() && value.toString().contains(text, Qt::CaseInsensitive);
}

bool matchesSearch(const VHItem &item, const QString &search)
{
    if (item.title().contains(search, Qt::CaseInsensitive))
        return true;
    const QJsonObject fields = item.data().value(VHItemData::Fields).toObject();
    return containsText(fields.value(VHItemData::Url), search) || containsText(fields.value(NoteKey), search);
}

bool isOfKind(const VHItem &item, qint64 kind)
{
    switch (kind) {
    case VHChooserList::WebLogins:
        return item.type() == VHItemTypeWebLogin;
    case VHChooserList::Wallet:
        return item.type() == VHItemTypeCreditCard;
    // A favourite is also a web login, so it shows up under both kinds.
    case VHChooserList::Favorites:
        return item.type() == VHItemTypeWebLogin && item.dateFavorited() > 0;
    // An unknown kind matches nothing and leads to an empty list.
    default:
        return false;
    }
}

void sortByTitle(QList<VHChooserRow> &rows)
{
    // Stable, so titles that differ only in case, such as "Mail" and "mail", keep the order the
    // source gave them.
    std::stable_sort(rows.begin(), rows.end(), [](const VHChooserRow &a, const VHChooserRow &b) {
        return a.title.compare(b.title, Qt::CaseInsensitive) < 0;
    });
}

} // namespace

// The record must not be null; the row keeps a reference to it next to the values taken from it.
VHChooserRow VHChooserList::rowForItem(const VHItemPtr &record)
{
    VHChooserRow row;
    row.record = record;
    row.uuid = record->uuid();
    row.title = record->title();
    row.type = record->type();
    const QJsonObject fields = fieldsOf(*record);
    row.url = fields.value(VHItemData::Url).toString();
    // Null for a type without a descriptor; such a row gets no image name and no label to fall
    // back on.
    const VHItemDescriptor *descriptor = VHItemDescriptor::itemDescriptorForType(row.type);
    if (descriptor) {
        row.imageName = descriptor->imageName();
        row.info = scalarText(descriptor->infoValue(fields));
    }
    // A note takes the place of the descriptor's info, even when it is empty: with the info
    // "alice" and the note "", the line ends up showing the type's label. A note of "Work"
    // followed by a second line shows as "Work".
    if (const QJsonValue note = fields.value(NoteKey); !note.isUndefined() && !note.isNull())
        row.info = scalarText(note);
    if (row.info.isEmpty() && descriptor)
        row.info = descriptor->label();
    // One line: the first of a value that has several.
    if (const qsizetype newline = row.info.indexOf(u'\n'); newline >= 0)
        row.info.truncate(newline);
    return row;
}

QList<VHChooserRow> VHChooserList::build(const VHLoginSource &source, const Query &query)
{
    // Copies are taken under the source's lock; rows are made after it.
    VHItemList taken;
    // A search overrides the rest of the query: kind and host name play no part, the rows stay in
    // the source's order and there is no separator.
    if (!query.search.isEmpty()) {
        source.forEachFolderChild([&](const VHItemPtr &item) {
            if (item->type() == VHItemTypeWebLogin && matchesSearch(*item, query.search))
                taken.append(item->copy());
        });
        QList<VHChooserRow> rows;
        rows.reserve(taken.size());
        for (const VHItemPtr &record : std::as_const(taken))
            rows.append(rowForItem(record));
        return rows;
    }

    VHItemList site;
    // For other kinds, or without a host name, the site group stays empty and the result is a
    // single sorted group.
    if (query.kind == WebLogins && !query.hostName.isEmpty()) {
        for (const VHItemPtr &item : VHHostMatcher::matchingItems(source, query.hostName))
            site.append(item->copy());
    }
    // Keeps a login that is already in the site group from appearing again among the others.
    QSet<QString> siteUuids;
    for (const VHItemPtr &item : std::as_const(site))
        siteUuids.insert(item->uuid());
    source.forEachFolderChild([&](const VHItemPtr &item) {
        // A trash date of 0 means the item is not in the trash.
        if (item->dateTrashed() == 0 && isOfKind(*item, query.kind) && !siteUuids.contains(item->uuid()))
            taken.append(item->copy());
    });

    QList<VHChooserRow> siteRows;
    for (const VHItemPtr &record : std::as_const(site))
        siteRows.append(rowForItem(record));
    QList<VHChooserRow> otherRows;
    for (const VHItemPtr &record : std::as_const(taken))
        otherRows.append(rowForItem(record));
    sortByTitle(siteRows);
    sortByTitle(otherRows);
    QList<VHChooserRow> rows = siteRows;
    // A default-made row is the separator, added only between two groups that both have rows: 2
    // site logins and 3 others give 6 rows, while 0 and 3 give 3.
    if (!siteRows.isEmpty() && !otherRows.isEmpty())
        rows.append(VHChooserRow {});
    rows.append(otherRows);
    return rows;
}
