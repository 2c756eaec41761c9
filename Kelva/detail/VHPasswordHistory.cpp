/*
 * Reads one row's earlier passwords out of an item's JSON data and turns their dates into text.
 * Nothing is written back, and converting to and from reference seconds is left to
 * VHItemDateFrormater.
 */
#include "VHPasswordHistory.h"

#include "VHItemDateFrormater.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLocale>

QJsonObject VHPasswordHistory::stored(const QJsonObject &data)
{
    const QString current = QStringLiteral("passwordHistory");
    // The current name wins by being present: even an empty "passwordHistory" hides the older one,
    // and the two are never merged.
    return data.contains(current) ? data.value(current).toObject()
                                  : data.value(QStringLiteral("_passwordHistory")).toObject();
}

QList<VHPasswordHistory::Entry> VHPasswordHistory::entries(const QJsonObject &data, const QString &key)
{
    QList<Entry> result;
    const QJsonArray list = stored(data).value(key).toArray();
    for (const QJsonValue &value : list) {
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        Entry e;
        e.password = entry.value(QStringLiteral("value")).toString();
        const QJsonValue timestamp = entry.value(QStringLiteral("timestamp"));
        // Zero is a real date, so a missing timestamp must stay unset and not fall back to 0.0.
        if (timestamp.isDouble())
            e.timestamp = timestamp.toDouble();
        result.prepend(e);
    }
    return result;
}

QString VHPasswordHistory::formatTimestamp(const std::optional<double> &timestamp)
{
    if (!timestamp)
        return QString();
    const QDateTime when = VHItemDateFrormater::dateFromReferenceSeconds(*timestamp);
    return when.isValid() ? QLocale().toString(when.toLocalTime().date(), QLocale::ShortFormat) : QString();
}

double VHPasswordHistory::referenceSeconds(const QDateTime &when)
{
    return VHItemDateFrormater::secondsSinceReferenceDate(when);
}
