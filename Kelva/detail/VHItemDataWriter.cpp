/*
 * Builds the edited data in three passes over the same rows: plain values, custom fields, form
 * fields. Each pass reads the old entries from `stored` and writes its result into `data`, so keys
 * already removed from `data` can still be read.
 */
#include "VHItemDataWriter.h"

#include "VHItemData.h"

#include <QJsonArray>

namespace {

bool isPlainRow(const VHRowItem &row)
{
    return row.isSavable() && !row.isFormField() && !row.isUserdefined();
}

bool hasValue(const VHRowItem &row)
{
    return !row.objectValue().isUndefined();
}

} // namespace

QJsonObject VHItemDataWriter::editedData(const VHRowItemList &rows, const QJsonObject &stored)
{
    QJsonObject data;
    if (stored.contains(VHItemData::Fields)) {
        data = stored;
    }
    // In the oldest layout every top-level key is a field: saveFields moves them
    // into "fields", and nothing else is left at the top but the history.
    data.remove(VHItemData::OldCustomFields);
    data.remove(VHItemData::OldFormFields);
    data.remove(VHItemData::OldPasswordHistory);
    // Read from `stored`, because the old key has just been removed from `data`.
    const QJsonObject history = VHItemData::storedPasswordHistory(stored);
    if (!history.isEmpty())
        data.insert(VHItemData::PasswordHistory, history);
    saveFields(data, rows, stored);
    saveCustomFields(data, rows, stored);
    saveFormFields(data, rows, stored);
    return data;
}

void VHItemDataWriter::saveFields(QJsonObject &data, const VHRowItemList &rows, const QJsonObject &stored)
{
    QJsonObject fields = VHItemData::storedFields(stored);
    for (const VHRowItemPtr &row : rows) {
        if (!isPlainRow(*row) || row->key().isEmpty())
            continue;
        // An undefined value deletes the key, while null or an empty string is stored. Keys
        // without a row keep their old value.
        if (hasValue(*row))
            fields.insert(row->key(), row->objectValue());
        else
            fields.remove(row->key());
    }
    data.insert(VHItemData::Fields, fields);
}

void VHItemDataWriter::saveCustomFields(
    QJsonObject &data, const VHRowItemList &rows, const QJsonObject &stored)
{
    // Built anew from the rows, so a deleted row's field goes and the rows give the order. With A,
    // B and an unreadable X stored, the rows B and C give B, C, X.
    QJsonArray custom;
    for (const VHRowItemPtr &row : rows) {
        if (!row->isUserdefined())
            continue;
        QJsonObject entry { { VHItemData::Type, row->type() }, { VHItemData::Key, row->key() },
            { VHItemData::Label, row->label() } };
        // A field without a value keeps its type, key and label.
        if (hasValue(*row))
            entry.insert(VHItemData::Value, row->objectValue());
        custom.append(entry);
    }
    // Entries the pane could not show are kept as they were.
    for (const QJsonValue &entry : VHItemData::storedCustomFields(stored)) {
        if (!VHItemData::isReadableCustomField(entry))
            custom.append(entry);
    }
    // `data` may still hold the stored list, so an empty result has to remove the key.
    if (custom.isEmpty())
        data.remove(VHItemData::CustomFields);
    else
        data.insert(VHItemData::CustomFields, custom);
}

void VHItemDataWriter::saveFormFields(QJsonObject &data, const VHRowItemList &rows, const QJsonObject &stored)
{
    // Changed in place, unlike the custom fields: entries keep their order and their other keys,
    // and a row whose label matches no entry adds nothing.
    QJsonArray list = VHItemData::storedFormFields(stored);
    for (const VHRowItemPtr &row : rows) {
        if (!row->isFormField())
            continue;
        // An emptied form field stores an empty string, so its entry keeps a value.
        const QJsonValue value = hasValue(*row) ? row->objectValue() : QJsonValue(QString());
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (!VHItemData::isReadableFormField(list.at(i)))
                continue;
            QJsonObject entry = list.at(i).toObject();
            if (entry.value(VHItemData::Name).toString() != row->label())
                continue;
            entry.insert(VHItemData::Value, value);
            list.replace(i, entry);
        }
    }
    if (list.isEmpty())
        data.remove(VHItemData::FormFields);
    else
        data.insert(VHItemData::FormFields, list);
}
