/*
 * Turns a 1Password interchange file into new items and hands them to the database. The reader
 * splits the text into JSON records, a table lookup by "typeName" picks the spec for each, and the
 * mapper builds the item from it. The result gathers the items along with the tallies of skipped
 * and partly read records. The full import checks the database first and saves last; the mapping
 * between them does not touch it.
 */
#include "VH1PasswordImporter.h"

#include "VH1PifMapperTables.h"
#include "VH1PifReader.h"
#include "VH1PifValues.h"
#include "VHClock.h"
#include "VHItemData.h"

#include <QJsonArray>

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

// Whether an item holds anything of its record: a title, a value, an entry.
bool holdsAnything(const VHItem &item)
{
    if (!item.title().isEmpty())
        return true;
    const QJsonObject data = item.data();
    const QJsonObject fields = data.value(VHItemData::Fields).toObject();
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        // What every new login starts with is nothing of the record's.
        if (it.key() == VHItemData::AutoLogin)
            continue;
        const QJsonValue value = *it;
        // Only an empty string, null or undefined counts as nothing. False, 0 and even an empty
        // array are values here, so one of them is enough to keep a partly read record.
        if (value.isString() ? !value.toString().isEmpty() : !(value.isNull() || value.isUndefined()))
            return true;
    }
    return !data.value(VHItemData::CustomFields).toArray().isEmpty()
        || !data.value(VHItemData::FormFields).toArray().isEmpty();
}

} // namespace

QString VH1PasswordImporter::name() const
{
    return u"1Password"_s;
}

QString VH1PasswordImporter::infoText() const
{
    return tr(
        "Kelva can only import an exported 1Password database (1pif). Launch 1Password and choose File > "
        "Export > All Items… from the menu.");
}

QString VH1PasswordImporter::extensions() const
{
    return u"1pif"_s;
}

std::optional<VHImportResult> VH1PasswordImporter::mapFile(const QString &path, VHError *error) const
{
    const std::optional<QByteArray> bytes = VH1PifReader::readFile(path, error, m_limits);
    if (!bytes)
        return std::nullopt;
    return mapData(*bytes, error);
}

std::optional<VHImportResult> VH1PasswordImporter::mapData(QByteArrayView text, VHError *error) const
{
    const std::optional<VH1PifReader::Records> records = VH1PifReader::parse(text, error, m_limits);
    if (!records)
        return std::nullopt;
    const VH1PifReader::Records &parsed = *records;
    VHImportResult result;
    result.skippedRecords = parsed.skipped;
    result.skipReasons = parsed.skipReasons;
    result.items.reserve(parsed.records.size());
    // Taken once, so that all records of a file are mapped with the same time.
    const double stamp = VHClock::secondsSinceReferenceDate();
    // The lists run in parallel: lines.at(i) belongs to records.at(i), and the messages below rely
    // on it.
    for (qsizetype i = 0; i < parsed.records.size(); ++i) {
        const QJsonObject &record = parsed.records.at(i);
        const QJsonValue typeName = record.value(QLatin1String("typeName"));
        const VH1PifMapper::Spec *spec = VH1PifMapperTables::specForTypeName(typeName.toString());
        if (!spec) {
            // The record's own text goes in with the last arg(), since a "%1" inside it would be
            // taken for a place marker by a later one. The cut at 80 characters keeps a long name
            // from swamping the message.
            result.skipUnknown(typeName.isString()
                    ? tr("the record on line %1 is of a kind Kelva does not import (“%2”)")
                          .arg(parsed.lines.at(i))
                          .arg(typeName.toString().left(80))
                    : tr("the record on line %1 names no kind (“typeName”)").arg(parsed.lines.at(i)));
            continue;
        }
        QStringList unread;
        VHImportedItem imported = VH1PifMapper::map(*spec, record, stamp, &unread);
        if (!unread.isEmpty()) {
            const QString what = unread.join(tr(" and "));
            // Asked only when the mapper reported unread parts; a record read without complaint is
            // kept even if it is empty.
            if (!holdsAnything(*imported.item)) {
                result.skip(tr("the record on line %1 holds nothing that could be read: %2")
                                .arg(parsed.lines.at(i))
                                .arg(what));
                continue;
            }
            result.importInPart(tr("on line %1, %2").arg(parsed.lines.at(i)).arg(what));
        }
        result.items.append(imported);
    }
    if (!result.items.isEmpty())
        return result;

    // Nothing to import: say why.
    if (parsed.records.isEmpty() && parsed.skipped == 0) {
        vhSetError(error, VHExchangeError::make(VHExchangeError::Unreadable,
                              tr("This is not a 1Password interchange file: it holds no records.")));
    } else if (parsed.records.isEmpty() && !parsed.shaped) {
        vhSetError(error,
            VHExchangeError::make(VHExchangeError::Unreadable, tr("This is not a 1Password interchange file.")));
    } else {
        // Reached when every parsed record was skipped above, or when the reader skipped them all
        // but set shaped. With 3 skipped and none parsed, shaped alone decides between this error
        // and the one before.
        vhSetError(error, nothingImportable(result));
    }
    return std::nullopt;
}

std::optional<VHImportedItem> VH1PasswordImporter::mapRecord(const QJsonObject &record) const
{
    const VH1PifMapper::Spec *spec
        = VH1PifMapperTables::specForTypeName(record.value(QLatin1String("typeName")).toString());
    if (!spec)
        return std::nullopt;
    // Unlike mapData, this takes a new stamp on each call and does not ask which parts stayed
    // unread.
    return VH1PifMapper::map(*spec, record, VHClock::secondsSinceReferenceDate());
}

std::optional<VHImportOutcome> VH1PasswordImporter::importFile(VHDatabase &database, const QString &path, VHError *error,
                                                VHImportOutcome *partial)
{
    // Comes before the file is read, so a refused database costs no reading or mapping.
    if (!checkUnlocked(database, error))
        return std::nullopt;
    const std::optional<VHImportResult> mapped = mapFile(path, error);
    if (!mapped)
        return std::nullopt;
    return saveMapped(database, *mapped, error, partial);
}
