/*
 * Reads the parts of an item's data dictionary whether they are stored under current or older
 * names, checks single list entries and turns single JSON values into text. The stored readers
 * take the dictionary by const reference and leave it unchanged; the readable checks judge entries
 * of the lists they return. No state is kept between calls.
 */
#include "VHItemData.h"

#include "VHTypes.h"

#include <QLocale>

#include <cmath>

void VHItemData::addStartingFields(qint64 itemType, QJsonObject &fields)
{
    if (itemType == VHItemTypeWebLogin)
        fields.insert(AutoLogin, true);
}

bool VHItemData::isStructuralKey(const QString &key)
{
    return key == Fields || key == PasswordHistory || key == CustomFields || key == FormFields
        || key == OldPasswordHistory || key == OldCustomFields || key == OldFormFields;
}

QJsonObject VHItemData::storedFields(const QJsonObject &data)
{
    const auto found = data.constFind(Fields);
    if (found != data.constEnd())
        return found->toObject();
    QJsonObject fields = data;
    for (auto it = fields.begin(); it != fields.end();) {
        if (isStructuralKey(it.key()))
            it = fields.erase(it);
        else
            ++it;
    }
    return fields;
}

QJsonArray VHItemData::storedCustomFields(const QJsonObject &data)
{
    // The presence of the key decides, not its content: with an empty or non-array "customFields"
    // the result is empty and the older name is not looked at.
    return data.contains(CustomFields) ? data.value(CustomFields).toArray() : data.value(OldCustomFields).toArray();
}

QJsonArray VHItemData::storedFormFields(const QJsonObject &data)
{
    return data.contains(FormFields) ? data.value(FormFields).toArray() : data.value(OldFormFields).toArray();
}

QJsonObject VHItemData::storedPasswordHistory(const QJsonObject &data)
{
    return data.contains(PasswordHistory) ? data.value(PasswordHistory).toObject()
                                          : data.value(OldPasswordHistory).toObject();
}

bool VHItemData::isReadableCustomField(const QJsonValue &entry)
{
    const QJsonValue key = entry.toObject().value(Key);
    return entry.isObject() && key.isString() && !key.toString().isEmpty();
}

bool VHItemData::isReadableFormField(const QJsonValue &entry)
{
    return entry.isObject() && entry.toObject().value(Name).isString();
}

QString VHItemData::valueText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        // The shortest text that reads back as the same number: 0.1 is "0.1",
        // and whole numbers (dates in seconds among them) have no exponent.
        const double number = value.toDouble();
        // The limit is below 2^53 (about 9.007e15), so a whole number that passes is exact as a
        // double and fits qint64. 1700000000 gives "1700000000", where the 'g' format below could
        // give "1.7e+09".
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 9.0e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return QString();
}
