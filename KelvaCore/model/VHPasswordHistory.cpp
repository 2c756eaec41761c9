/*
 * Reads and extends the list of passwords kept under each row key in an item's data. The stored
 * array runs oldest first: record appends at its end, and entries hands it out in reverse.
 */
#include "VHPasswordHistory.h"

#include "VHItemData.h"

#include <QJsonArray>

namespace {

QJsonObject entry(const QString &password, std::optional<double> timestamp)
{
    QJsonObject result{{VHItemData::Value, password}};
    if (timestamp)
        result.insert(VHItemData::Timestamp, *timestamp);
    return result;
}

} // namespace

QList<VHPasswordHistory::Entry> VHPasswordHistory::entries(const QJsonObject &data, const QString &key)
{
    QList<Entry> result;
    const QJsonArray list = VHItemData::storedPasswordHistory(data).value(key).toArray();
    for (const QJsonValue &value : list) {
        if (!value.isObject())
            continue;
        const QJsonObject object = value.toObject();
        Entry e;
        e.password = object.value(VHItemData::Value).toString();
        const QJsonValue timestamp = object.value(VHItemData::Timestamp);
        if (timestamp.isDouble())
            e.timestamp = timestamp.toDouble();
        // Prepending turns the stored order round, so the last entry of the array ends up first.
        result.prepend(e);
    }
    return result;
}

void VHPasswordHistory::record(QJsonObject &data, const QString &key, const QJsonValue &before,
                               const QJsonValue &after, double now, std::optional<double> beforeSince)
{
    QJsonObject history = VHItemData::storedPasswordHistory(data);
    // The history was copied out above, so dropping the older key loses nothing as long as the
    // copy is written back below.
    data.remove(VHItemData::OldPasswordHistory);
    if (!after.isUndefined() && before != after && !key.isEmpty()) {
        QJsonArray list = history.value(key).toArray();
        const QString replaced = VHItemData::valueText(before);
        const QJsonValue newest = list.isEmpty() ? QJsonValue() : list.last();
        const bool recorded = newest.isObject() && newest.toObject().value(VHItemData::Value).toString() == replaced;
        // With no history yet, a change from "a" to "b" stores a and then b. A following change
        // from "b" to "c" finds b as the newest entry and appends only c.
        if (!replaced.isEmpty() && !recorded)
            list.append(entry(replaced, beforeSince));
        list.append(entry(VHItemData::valueText(after), now));
        history.insert(key, list);
    }
    // Reached even when nothing was recorded, so a history under the older name still moves to the
    // current one.
    if (history.isEmpty())
        data.remove(VHItemData::PasswordHistory);
    else
        data.insert(VHItemData::PasswordHistory, history);
}
