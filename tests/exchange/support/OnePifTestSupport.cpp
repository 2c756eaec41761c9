/*
 * Turns 1pif records written as JSON text into mapped items under a fixed clock, and turns an
 * item's custom entries into values that tests can compare and print. A test usually passes its
 * text to mapRecord, which parses it with record, and then hands the result to entries. Bad input
 * is reported as a test failure, yet a usable value is still returned so that the test can go on.
 */
#include "OnePifTestSupport.h"

#include "VH1PasswordImporter.h"
#include "VHClock.h"
#include "VHItem.h"
#include "VHUtils.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSet>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace OnePif {

QJsonObject record(const char *json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << " in " << json;
    // Text that does not parse, or whose top level is not an object, gives an empty object here.
    return document.object();
}

VHImportedItem mapRecord(const char *json)
{
    VHManualClock clock;
    clock.setSecondsSinceReferenceDate(testNow);
    VH1PasswordImporter importer;
    const std::optional<VHImportedItem> imported = importer.mapRecord(record(json));
    EXPECT_TRUE(imported.has_value()) << json;
    // ASSERT cannot be used in a function that returns a value, so a failed mapping returns a
    // newly created item instead.
    return imported.value_or(VHImportedItem { VHItem::create(), 0 });
}

double reference(int year, int month, int day)
{
    // 978307200 is the Unix time of 2001-01-01 00:00 UTC: 11323 days of 86400 seconds. For
    // example, reference(2001, 1, 2) is 86400.
    return double(
        QDateTime(QDate(year, month, day), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch() - 978307200);
}

// GoogleTest finds this by argument lookup, so it must stay in the namespace of Entry. The value
// is wrapped in an array because a QJsonDocument holds only an object or an array; the text x
// prints as ["x"].
void PrintTo(const Entry &entry, std::ostream *out)
{
    *out << "{" << entry.type << ", \"" << entry.label.toStdString() << "\", "
         << QJsonDocument(QJsonArray { entry.value }).toJson(QJsonDocument::Compact).toStdString() << "}";
}

QList<Entry> entries(const VHImportedItem &imported)
{
    QList<Entry> result;
    QSet<QString> keys;
    // An item without "customFields" gives an empty array here and so an empty result, with no
    // failure.
    const QJsonArray list = imported.item->data().value(QLatin1String("customFields")).toArray();
    for (const QJsonValue &value : list) {
        const QJsonObject entry = value.toObject();
        EXPECT_EQ(entry.size(), 4);
        const QString key = entry.value(QLatin1String("key")).toString();
        EXPECT_TRUE(VHUtils::isCanonicalUUID(key)) << key.toStdString();
        EXPECT_FALSE(keys.contains(key));
        keys.insert(key);
        result.append({ entry.value(QLatin1String("type")).toInteger(),
            entry.value(QLatin1String("label")).toString(), entry.value(QLatin1String("value")) });
    }
    return result;
}

} // namespace OnePif
