#include "VHItemDataWriter.h"

#include "VHDetailRows.h"
#include "VHPasswordHistory.h"
#include "VHTypes.h"

#include <QJsonArray>
#include <QLocale>

#include <cmath>

namespace {

const QString kFields = QStringLiteral("fields");
const QString kPasswordHistory = QStringLiteral("passwordHistory");
const QString kOldPasswordHistory = QStringLiteral("_passwordHistory");
const QString kCustomFields = QStringLiteral("customFields");
const QString kCustomRows = QStringLiteral("customRows");
const QString kFormFields = QStringLiteral("formFields");
const QString kOldFormFields = QStringLiteral("_formFields");
const QString kValue = QStringLiteral("value");

bool isPlainRow(const VHRowItem &row)
{
    return row.isSavable() && !row.isFormField() && !row.isUserdefined();
}

bool hasValue(const VHRowItem &row)
{
    return !row.objectValue().isUndefined();
}

} // namespace

QString VHItemDataWriter::valueText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        // The shortest text that reads back as the same number: 0.1 is "0.1",
        // and whole numbers (dates in seconds among them) have no exponent.
        const double number = value.toDouble();
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 9.0e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return QString();
}

QJsonObject VHItemDataWriter::dictionaryFormData(
    const VHRowItemList &rows, const QJsonObject &stored, double timestamp)
{
    QJsonObject data;
    if (stored.contains(kFields)) {
        data = stored;
    }
    // In the oldest layout every top-level key is a field: saveFields moves them
    // into "fields", and nothing else is left at the top.
    data.remove(kCustomRows);
    data.remove(kOldFormFields);
    data.remove(kOldPasswordHistory);
    saveFields(data, rows, stored);
    savePasswordHistory(data, rows, stored, timestamp);
    saveCustomFields(data, rows, stored);
    saveFormFields(data, rows, stored);
    return data;
}

void VHItemDataWriter::saveFields(QJsonObject &data, const VHRowItemList &rows, const QJsonObject &stored)
{
    QJsonObject fields = VHDetailRows::storedFields(stored);
    if (!stored.contains(kFields)) {
        for (const QString &structural : { kPasswordHistory, kOldPasswordHistory, kCustomFields, kCustomRows,
                 kFormFields, kOldFormFields })
            fields.remove(structural);
    }
    for (const VHRowItemPtr &row : rows) {
        if (!isPlainRow(*row) || row->key().isEmpty())
            continue;
        if (hasValue(*row))
            fields.insert(row->key(), row->objectValue());
        else
            fields.remove(row->key());
    }
    data.insert(kFields, fields);
}

void VHItemDataWriter::savePasswordHistory(
    QJsonObject &data, const VHRowItemList &rows, const QJsonObject &stored, double timestamp)
{
    const QJsonObject storedFields = VHDetailRows::storedFields(stored);
    QJsonObject history = VHPasswordHistory::stored(stored);
    for (const VHRowItemPtr &row : rows) {
        if (row->type() != VHRowTypePassword || !isPlainRow(*row) || !hasValue(*row) || row->key().isEmpty())
            continue;
        const QString key = row->key();
        const QJsonValue before = storedFields.value(key);
        const QString now = valueText(row->objectValue());
        if (before == row->objectValue())
            continue;
        QJsonArray entries = history.value(key).toArray();
        // The password being replaced was never recorded (an imported or older
        // item): keep it, or it would be lost with this save. When it was set is
        // not known, so it carries no date.
        const QString old = valueText(before);
        if (entries.isEmpty() && !old.isEmpty())
            entries.append(QJsonObject { { kValue, old } });
        entries.append(QJsonObject { { kValue, now }, { QStringLiteral("timestamp"), timestamp } });
        history.insert(key, entries);
    }
    if (history.isEmpty())
        data.remove(kPasswordHistory);
    else
        data.insert(kPasswordHistory, history);
}

void VHItemDataWriter::saveCustomFields(
    QJsonObject &data, const VHRowItemList &rows, const QJsonObject &stored)
{
    QJsonArray custom;
    for (const VHRowItemPtr &row : rows) {
        if (!row->isUserdefined())
            continue;
        QJsonObject entry { { QStringLiteral("type"), row->type() }, { QStringLiteral("key"), row->key() },
            { QStringLiteral("label"), row->label() } };
        if (hasValue(*row))
            entry.insert(kValue, row->objectValue());
        custom.append(entry);
    }
    // Entries the pane could not show are kept as they were.
    for (const QJsonValue &entry : VHDetailRows::storedCustomFields(stored)) {
        if (!VHDetailRows::isReadableCustomField(entry))
            custom.append(entry);
    }
    if (custom.isEmpty())
        data.remove(kCustomFields);
    else
        data.insert(kCustomFields, custom);
}

void VHItemDataWriter::saveFormFields(QJsonObject &data, const VHRowItemList &rows, const QJsonObject &stored)
{
    QJsonArray list = VHDetailRows::storedFormFields(stored);
    for (const VHRowItemPtr &row : rows) {
        if (!row->isFormField())
            continue;
        const QJsonValue value = hasValue(*row) ? row->objectValue() : QJsonValue(QString());
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (!VHDetailRows::isReadableFormField(list.at(i)))
                continue;
            QJsonObject entry = list.at(i).toObject();
            if (entry.value(QStringLiteral("name")).toString() != row->label())
                continue;
            entry.insert(kValue, value);
            list.replace(i, entry);
        }
    }
    if (list.isEmpty())
        data.remove(kFormFields);
    else
        data.insert(kFormFields, list);
}
