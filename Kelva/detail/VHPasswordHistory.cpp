#include "VHPasswordHistory.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLocale>

#include <cmath>

namespace {
constexpr qint64 ReferenceDateOffsetMs = 978307200LL * 1000;
}

QJsonObject VHPasswordHistory::stored(const QJsonObject &data)
{
    const QString current = QStringLiteral("passwordHistory");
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
        if (timestamp.isDouble())
            e.timestamp = timestamp.toDouble();
        result.prepend(e);
    }
    return result;
}

QString VHPasswordHistory::formatTimestamp(const std::optional<double> &timestamp)
{
    // Beyond ±300 000 years a date is noise, and would not fit the conversion.
    if (!timestamp || !std::isfinite(*timestamp) || std::abs(*timestamp) > 1e13)
        return QString();
    const QDateTime when
        = QDateTime::fromMSecsSinceEpoch(qint64(*timestamp * 1000.0) + ReferenceDateOffsetMs, Qt::UTC);
    return QLocale().toString(when.toLocalTime().date(), QLocale::ShortFormat);
}

double VHPasswordHistory::referenceSeconds(const QDateTime &when)
{
    return double(when.toMSecsSinceEpoch() - ReferenceDateOffsetMs) / 1000.0;
}
