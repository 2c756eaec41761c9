#pragma once

#include "VHImportResult.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <ostream>

// Helpers for the 1pif importer tests: records written as JSON text, and the
// mapped item's fields and custom entries in an easily compared form.
namespace OnePif {

// The clock every mapping test uses: 2020-01-02 03:04:05.5 UTC in seconds
// since 2001-01-01.
constexpr double testNow = 599713445.5;

QJsonObject record(const char *json);
VHImportedItem mapRecord(const char *json); // fails the test for an unknown type

// Seconds since 2001-01-01 00:00:00 UTC of a day's midnight (UTC).
double reference(int year, int month, int day);

struct Entry
{
    qint64 type = 0;
    QString label;
    QJsonValue value;
    bool operator==(const Entry &other) const = default;
};
void PrintTo(const Entry &entry, std::ostream *out);

// The "customFields" entries of an item, checking that each has exactly the
// four keys and a fresh, unique, canonical UUID as its "key".
QList<Entry> entries(const VHImportedItem &imported);

} // namespace OnePif
