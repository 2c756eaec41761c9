/*
 * Builds the ordered row list for one item from its stored JSON. Each group is appended to one
 * list in a fixed order: catalogue, custom fields, form fields, note, dates. insertIndex is the
 * list's size between the custom and the form group, so code that adds or moves a group has to
 * keep that point in place. The table model compares rows by key to tell a refresh from an
 * insertion, which is why custom rows get uuids and form fields a prefix.
 */
#include "VHDetailRows.h"

#include "VHClock.h"
#include "VHDateStyle.h"
#include "VHItem.h"
#include "VHItemData.h"
#include "VHItemDescriptor.h"
#include "VHTypes.h"
#include "VHUtils.h"

#include <QJsonArray>

namespace {

const QString kNote = QStringLiteral("note");

VHRowItemPtr header(const QString &key, const QString &label, const QJsonValue &value = QJsonValue::Undefined)
{
    return VHRowItem::itemWithType(VHRowTypeGroupHeader, key, label, value);
}

// A group's header is shown only with at least one of its rows.
void appendGroup(VHRowItemList &result, VHRowItemList &group)
{
    // The header itself counts as one entry: size 1 is a lone header and is dropped, while a
    // header with two rows has size 3 and is kept.
    if (group.size() > 1)
        result.append(group);
    group.clear();
}

} // namespace

QDateTime VHDetailRows::itemDate(qint64 stored, const QDateTime &now)
{
    QDateTime date = QDateTime::fromSecsSinceEpoch(stored + VHReferenceDateOffset, Qt::UTC);
    // A stored 1700000000 counted from 2001 falls in 2054, after a `now` in 2024, so it is read
    // from 1970 and gives November 2023. A stored 700000000 counted from 2001 gives March 2023 and
    // stays.
    if (date > now)
        date = QDateTime::fromSecsSinceEpoch(stored, Qt::UTC);
    return date;
}

QString VHDetailRows::formatItemDate(qint64 stored, const QDateTime &now)
{
    if (stored == 0)
        return QString();
    const QDateTime local = itemDate(stored, now).toLocalTime();
    // Both days are taken in local time, so "Today" turns to "Yesterday" at local midnight and not
    // at the UTC one.
    const QDate today = now.toLocalTime().date();
    if (local.date() == today)
        return tr("Today, %1").arg(VHDateStyle::time(local));
    if (local.date() == today.addDays(-1))
        return tr("Yesterday, %1").arg(VHDateStyle::time(local));
    return VHDateStyle::dateTime(local, VHDateStyle::Length::Short);
}

VHRowItemPtr VHDetailRows::customGroupHeader()
{
    return header(customGroupKey(), tr("Custom fields"));
}

VHRowItemPtr VHDetailRows::newCustomRow(qint64 type)
{
    VHRowItemPtr row
        = VHRowItem::itemWithType(type, VHUtils::generateUUID(), tr("Untitled"), QJsonValue::Undefined, true);
    row->setUserdefined(true);
    return row;
}

VHDetailRows VHDetailRows::generateRowItems(const VHItem &item, bool editMode, const QDateTime &now)
{
    VHDetailRows built;
    VHRowItemList &result = built.rows;
    const QJsonObject data = item.data();
    const QJsonObject fields = VHItemData::storedFields(data);
    const VHItemDescriptor *descriptor = VHItemDescriptor::itemDescriptorForType(item.type());

    bool catalogueHasNote = false;
    if (descriptor) {
        VHRowItemList group { header(item.uuid(), descriptor->label(), descriptor->label()) };
        for (const VHRowDescriptor &rd : descriptor->rows()) {
            const QJsonValue value = fields.value(rd.key());
            VHRowItemPtr row = VHRowItem::itemWithType(
                rd.type(), rd.key(), rd.label(), value, rd.type() != VHRowTypeGroupHeader);
            row->setOptions(rd.options());
            row->setTitleRewriter(rd.titleRewriter());
            // The finished group goes out before this header is appended below, so the header
            // becomes the first entry of the next group.
            if (rd.type() == VHRowTypeGroupHeader)
                appendGroup(result, group);
            // A stored null is a value as much as an empty string is.
            if (!value.isUndefined() || editMode || rd.type() == VHRowTypeGroupHeader || rd.visibility())
                group.append(row);
            // Set whether or not the row was appended: what counts is that the catalogue owns the
            // key.
            catalogueHasNote = catalogueHasNote || rd.key() == kNote;
        }
        appendGroup(result, group);
    }

    const QJsonArray custom = VHItemData::storedCustomFields(data);
    bool customHeader = false;
    for (const QJsonValue &entryValue : custom) {
        // Skipped before the header is made, so a list with no readable entry shows no custom
        // group.
        if (!VHItemData::isReadableCustomField(entryValue))
            continue;
        const QJsonObject entry = entryValue.toObject();
        if (!customHeader) {
            result.append(customGroupHeader());
            customHeader = true;
        }
        const QString key = entry.value(VHItemData::Key).toString();
        const QJsonValue typeValue = entry.value(VHItemData::Type);
        // A missing, non-numeric or fractional type, such as 2.5, falls back to text.
        qint64 type = typeValue.isDouble() ? typeValue.toInteger(VHRowTypeText) : VHRowTypeText;
        if (type == VHRowTypeGroupHeader || type == VHRowTypeSpacer)
            type = VHRowTypeText; // a custom field always holds a value
        // The entry's own value wins, even a null one; only an entry without that member takes the
        // value stored among the item's fields under the same key.
        const QJsonValue value = entry.contains(VHItemData::Value)
            ? entry.value(VHItemData::Value)
            : fields.value(key);
        VHRowItemPtr row = VHRowItem::itemWithType(
            type, key, entry.value(VHItemData::Label).toString(), value, true);
        row->setUserdefined(true);
        result.append(row);
    }
    // With three rows above and a custom header with two fields this is 6; without custom fields
    // it is 3.
    built.insertIndex = result.size();

    if (editMode) {
        bool formHeader = false;
        for (const QJsonValue &entryValue : VHItemData::storedFormFields(data)) {
            if (!VHItemData::isReadableFormField(entryValue))
                continue;
            const QJsonObject entry = entryValue.toObject();
            if (!formHeader) {
                result.append(header(formGroupKey(), tr("Form fields")));
                formHeader = true;
            }
            const QString name = entry.value(VHItemData::Name).toString();
            qint64 type = VHRowTypeText;
            // The mere presence of this member makes a password row, whatever it holds, and it
            // wins over a checkbox type.
            if (entry.contains(QStringLiteral("password")))
                type = VHRowTypePassword;
            else if (entry.value(VHItemData::Type).toString() == QLatin1String("checkbox"))
                type = VHRowTypeCheckbox;
            // The prefixed key keeps a form field named "note" apart from the item's own note row.
            VHRowItemPtr row = VHRowItem::itemWithType(
                type, formFieldKey(name), name, entry.value(VHItemData::Value), true);
            row->setFormField(true);
            row->setFieldDescriptor(entry);
            result.append(row);
        }
    }

    // A type whose catalogue rows include the note (the secure note) shows it
    // there; a second row with the same key would edit the same value twice.
    const QJsonValue note = fields.value(kNote);
    if (!catalogueHasNote && (editMode || !note.toString().isEmpty())) {
        result.append(header(noteGroupKey(), tr("Note")));
        result.append(VHRowItem::itemWithType(VHRowTypeText, kNote, tr("Note"), note, true));
    }

    result.append(header(infoGroupKey(), tr("Item info")));
    result.append(VHRowItem::itemWithType(VHRowTypeText, QStringLiteral("dateModified"), tr("Modified"),
        formatItemDate(item.dateModified(), now)));
    result.append(VHRowItem::itemWithType(VHRowTypeText, QStringLiteral("dateCreated"), tr("Created"),
        formatItemDate(item.dateCreated(), now)));
    return built;
}
