/*
 * Turns the rows of an exported CSV file into new items and hands them on to be saved. importFile
 * checks that the database is unlocked, mapFile reads the bytes, mapData parses them, and
 * mapReading settles the columns and passes each row of the right width to mapRow. A step that
 * fails returns an empty optional, with the reason in the error. All mapping is done before
 * saveMapped is called, so a file that cannot be mapped leaves the database as it was. The limits
 * apply to both reading and parsing and must be set before either.
 */
#include "VHLastPassImporter.h"

#include "VHLastPassNoteKind.h"
#include "VHItemData.h"
#include "VHTypes.h"
#include "VHUtils.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <climits>

using namespace Qt::StringLiterals;

namespace {

// Where each column of a row is; -1 for a column the file lacks.
struct Columns
{
    // The defaults describe a file without a header: seven columns by position and no totp.
    // headerColumns replaces every one of them.
    qsizetype width = 7;
    qsizetype url = 0;
    qsizetype username = 1;
    qsizetype password = 2;
    qsizetype extra = 3;
    qsizetype name = 4;
    qsizetype grouping = 5;
    qsizetype fav = 6;
    qsizetype totp = -1;

    VHLastPassImporter::Row row(const QStringList &fields) const
    {
        // at() needs an index within the list, so the caller compares the number of fields with
        // width first. A header's indexes are below its own width, which makes that one check
        // enough.
        const auto at = [&fields](qsizetype index) { return index < 0 ? QString() : fields.at(index); };
        return { at(url), at(username), at(password), at(totp), at(extra), at(name), at(grouping), at(fav) };
    }
};

// The columns named by a header row, or nothing when the row is not a header:
// a header names every column the import reads.
std::optional<Columns> headerColumns(const QStringList &names)
{
    Columns columns;
    columns.width = names.size();
    // Names are compared with regard to letter case, after white space around them is dropped.
    // Where a header repeats a name, the first column with it is used.
    const auto find = [&names](QStringView name) -> qsizetype {
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (QStringView(names.at(i)).trimmed() == name)
                return i;
        }
        return -1;
    };
    columns.url = find(u"url");
    columns.username = find(u"username");
    columns.password = find(u"password");
    columns.extra = find(u"extra");
    columns.name = find(u"name");
    columns.grouping = find(u"grouping");
    columns.fav = find(u"fav");
    columns.totp = find(u"totp");
    // grouping and totp are left out of this check: a file without them is still accepted, and
    // row() gives empty text for index -1.
    for (qsizetype index :
        { columns.url, columns.username, columns.password, columns.extra, columns.name, columns.fav }) {
        if (index < 0)
            return std::nullopt;
    }
    return columns;
}

// The columns the import reads, in the order an export writes them.
const char *const ReadColumns[] = { "url", "username", "password", "extra", "name", "fav" };

// The names of those a row that tries to be a header lacks, or empty when the
// row names none of them at all (it is a record, not a header).
QStringList missingColumns(const QStringList &names)
{
    // A row "url,username,password" yields extra, name and fav, so the error can name what was cut
    // off. A complete header would yield an empty list as well, so the caller rules that case out
    // with headerColumns first.
    QStringList missing;
    bool namesOne = false;
    for (const char *column : ReadColumns) {
        const QString name = QString::fromLatin1(column);
        const bool named = std::any_of(names.begin(), names.end(),
            [&name](const QString &field) { return QStringView(field).trimmed() == name; });
        namesOne = namesOne || named;
        if (!named)
            missing.append(name);
    }
    return namesOne ? missing : QStringList();
}

QString titleOr(const QString &name, const QString &fallback)
{
    return name.isEmpty() ? fallback : name;
}

} // namespace

QString VHLastPassImporter::secureNoteURL()
{
    return u"http://sn"_s;
}

QString VHLastPassImporter::name() const
{
    return u"LastPass"_s;
}

QString VHLastPassImporter::infoText() const
{
    return tr("Kelva can only import an exported LastPass database (CSV). Login to your LastPass account and "
              "choose Tools > Advanced Tools > Export To > LastPass CSV File from the menu.");
}

QString VHLastPassImporter::extensions() const
{
    return u"csv"_s;
}

std::optional<VHImportResult> VHLastPassImporter::mapFile(const QString &path, VHError *error) const
{
    const std::optional<QByteArray> bytes = m_limits.readFile(path, error);
    if (!bytes)
        return std::nullopt;
    return mapData(*bytes, error);
}

std::optional<VHImportResult> VHLastPassImporter::mapData(QByteArrayView bytes, VHError *error) const
{
    const std::optional<VHLastPassCsv::Reading> reading = VHLastPassCsv::read(bytes, error, m_limits);
    if (!reading)
        return std::nullopt;
    VHImportResult result = mapReading(*reading);
    if (!result.items.isEmpty())
        return result;

    // Nothing to import: say why in the words of what the file lacks.
    const VHLastPassCsv::Records &records = reading->records;
    // Returning std::nullopt from the lambda lets each check below set the error and leave mapData
    // in one statement.
    const auto fail = [error](VHExchangeError::Code code, const QString &text) {
        vhSetError(error, VHExchangeError::make(code, text));
        return std::nullopt;
    };
    // A file whose only record has an unclosed quote also yields no records, but it is not empty:
    // it passes this check and ends with the reason that mapReading noted.
    if (records.isEmpty() && reading->cutRecordLine == 0)
        return fail(VHExchangeError::Unreadable, tr("This is not a LastPass export: the file is empty."));
    // This comes before the count of skipped records, so that a file of some other kind is told
    // that its header is missing or incomplete, not that its rows have the wrong width.
    if (!records.isEmpty() && !headerColumns(records.first())) {
        const QStringList missing = missingColumns(records.first());
        if (missing.isEmpty()) {
            return fail(VHExchangeError::Unreadable,
                tr("This is not a LastPass export: the header line "
                   "“url,username,password,totp,extra,name,grouping,fav” is missing."));
        }
        return fail(VHExchangeError::Unreadable,
            tr("This is not a LastPass export: the header line lacks “%1”; it may be cut short.")
                .arg(missing.join(u"”, “"_s)));
    }
    // A file that holds a header and nothing else ends here.
    if (result.skippedRecords == 0)
        return fail(VHExchangeError::NothingToImport, tr("The LastPass export holds no records."));
    vhSetError(error, nothingImportable(result));
    return std::nullopt;
}

// endLines stays empty and cutRecordLine stays 0, so mapReading takes each record as a single line
// and reports no unclosed quote.
VHImportResult VHLastPassImporter::mapRecords(const VHLastPassCsv::Records &records,
                                              const QList<qsizetype> &lines) const
{
    VHLastPassCsv::Reading reading;
    reading.records = records;
    reading.lines = lines;
    return mapReading(reading);
}

VHImportResult VHLastPassImporter::mapReading(const VHLastPassCsv::Reading &reading) const
{
    const VHLastPassCsv::Records &records = reading.records;
    VHImportResult result;
    // The record with a quote that is never closed is told of in its place
    // among the others, as only the first few reasons are kept.
    bool cutTold = reading.cutRecordLine == 0;
    // cutTold starts out true when there is nothing to tell and is set here, so the broken record
    // is reported at most once, whichever of the three places below gets to it.
    const auto tellCut = [&] {
        cutTold = true;
        if (reading.resumedLine == 0) {
            result.skip(tr("the file ends inside the record on line %1 (a quoted field that starts on line %2 is "
                           "never closed)")
                            .arg(reading.cutRecordLine)
                            .arg(reading.cutQuoteLine));
        } else {
            result.skip(tr("the record on line %1 has a quoted field that is never closed (it starts on line %2; "
                           "the lines after it were read as records of their own)")
                            .arg(reading.cutRecordLine)
                            .arg(reading.cutQuoteLine));
        }
    };
    if (records.isEmpty()) {
        if (!cutTold)
            tellCut();
        return result;
    }
    // Without a header the first record is data and is mapped like the rest, by the default
    // positions.
    qsizetype first = 0;
    Columns columns;
    const std::optional<Columns> header = headerColumns(records.first());
    if (header) {
        columns = *header;
        first = 1;
    }
    result.items.reserve(records.size() - first);
    // Taken once, so that all items of one import carry the same time.
    const qint64 stamp = VHItem::now();
    const QList<qsizetype> &lines = reading.lines;
    for (qsizetype i = first; i < records.size(); ++i) {
        const QStringList &fields = records.at(i);
        // Callers of mapRecords may give no lines or too few; the place in the list, counted from
        // 1, then stands in for the line.
        const qsizetype line = i < lines.size() ? lines.at(i) : i + 1;
        if (!cutTold && line > reading.cutRecordLine)
            tellCut();
        if (fields.size() != columns.width) {
            // The plural count of tr() is an int, so a larger size is capped rather than wrapped
            // to a negative number.
            const int count = int(qMin<qsizetype>(fields.size(), INT_MAX));
            // A record of many lines is most likely rows run together by a
            // quote that closed only in a later row: say how many it took.
            const qsizetype last = i < reading.endLines.size() ? reading.endLines.at(i) : line;
            if (last > line) {
                result.skip(header
                        ? tr("the record on lines %1 to %2 has %n field(s) where the header names %3", nullptr,
                              count)
                              .arg(line)
                              .arg(last)
                              .arg(columns.width)
                        : tr("the record on lines %1 to %2 has %n field(s) where a LastPass record has %3",
                              nullptr, count)
                              .arg(line)
                              .arg(last)
                              .arg(columns.width));
            } else {
                result.skip(header
                        ? tr("the record on line %1 has %n field(s) where the header names %2", nullptr, count)
                              .arg(line)
                              .arg(columns.width)
                        : tr("the record on line %1 has %n field(s) where a LastPass record has %2", nullptr,
                              count)
                              .arg(line)
                              .arg(columns.width));
            }
            continue;
        }
        // The width was checked above, as row() requires. A repeated header is passed over without
        // a skip, so it does not show up among the reasons.
        const Row row = columns.row(fields);
        // A header again, as in files joined from two exports.
        if (row.url == u"url" && row.fav == u"fav")
            continue;
        result.items.append(mapRow(row, stamp));
    }
    // No whole record started after the broken one, so the loop never came to report it.
    if (!cutTold)
        tellCut();
    return result;
}

// Builds the fields and custom fields first and sets them on the item in one go at the end. The
// url decides between note and login, and the first line of extra decides which kind of note. The
// folder type goes back beside the item, for the caller to file it.
VHImportedItem VHLastPassImporter::mapRow(const Row &row, qint64 now)
{
    const VHItemPtr item = VHItem::create();
    item->setDateCreated(now);
    item->setDateModified(now);
    if (row.fav == u"1")
        item->setDateFavorited(now);

    QJsonObject fields;
    QJsonArray customFields;
    qint64 folderType = 0;
    if (row.url == secureNoteURL()) {
        // split() gives at least one element even for empty text, so first() has something to
        // refer to. Both first and the line list stay alive until mapLines has run.
        const QStringList lines = row.extra.split(u'\n');
        const QString &first = lines.first();
        // "NoteType:" is nine characters long, so "NoteType:Server" leaves "Server" to look up. A
        // null kind, whether the prefix is absent or the name is unknown, leads to the plain note
        // below.
        const VHLastPassNoteKind *kind = first.startsWith(u"NoteType:")
            ? VHLastPassNoteKind::forName(QStringView(first).sliced(9))
            : nullptr;
        if (kind) {
            folderType = kind->folderType;
            item->setType(kind->itemType);
            item->setTitle(titleOr(row.name, kind->defaultTitle.toString()));
            if (kind->nameIsSoftwareName && !row.name.isEmpty())
                fields.insert(u"softwareName"_s, row.name);
            // The "NoteType" line is passed along with the rest and goes through the kind's rules
            // like any other keyed line.
            kind->mapLines(lines, fields, customFields);
        } else {
            folderType = VHFolderTypeNotes;
            item->setType(VHItemTypeNote);
            item->setTitle(titleOr(row.name, row.url));
            fields.insert(u"note"_s, row.extra);
        }
    } else {
        folderType = VHFolderTypeWebLogins;
        item->setType(VHItemTypeWebLogin);
        item->setTitle(titleOr(row.name, row.url));
        // Must run before the inserts below: insert() replaces a value under the same key, so the
        // row's own values win over the starting ones.
        VHItemData::addStartingFields(VHItemTypeWebLogin, fields);
        fields.insert(u"url"_s, row.url);
        fields.insert(u"username"_s, row.username);
        fields.insert(u"password"_s, row.password);
        // A login's own notes are kept with it.
        if (!row.extra.isEmpty())
            fields.insert(u"note"_s, row.extra);
    }
    // Applies to notes as well as logins. The entry comes after those mapLines added, and its
    // fresh key tells it apart from them.
    if (!row.totp.isEmpty()) {
        customFields.append(QJsonObject {
            { u"type"_s, VHRowTypeConcealed },
            { u"key"_s, VHUtils::generateUUID() },
            { u"label"_s, u"TOTP"_s },
            { u"value"_s, row.totp },
        });
    }

    QJsonObject data { { VHItemData::Fields, fields } };
    // The key is left out altogether when there are no custom fields, rather than stored with an
    // empty array.
    if (!customFields.isEmpty())
        data.insert(VHItemData::CustomFields, customFields);
    item->setData(data);
    return { item, folderType };
}

// The lock is checked first, so a locked database fails at once without the file being read.
// partial is passed through untouched and concerns saving alone.
std::optional<VHImportOutcome> VHLastPassImporter::importFile(VHDatabase &database, const QString &path, VHError *error,
                                                VHImportOutcome *partial)
{
    if (!checkUnlocked(database, error))
        return std::nullopt;
    const std::optional<VHImportResult> mapped = mapFile(path, error);
    if (!mapped)
        return std::nullopt;
    return saveMapped(database, *mapped, error, partial);
}
