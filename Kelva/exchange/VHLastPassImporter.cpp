#include "VHLastPassImporter.h"

#include "VHLastPassNoteKind.h"
#include "VHTypes.h"
#include "VHUtils.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

// Where each column of a row is; -1 for a column the file lacks.
struct Columns
{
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
    for (qsizetype index :
        { columns.url, columns.username, columns.password, columns.extra, columns.name, columns.fav }) {
        if (index < 0)
            return std::nullopt;
    }
    return columns;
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
    const std::optional<VHLastPassCsv::Records> records = VHLastPassCsv::parse(bytes, error, m_limits);
    if (!records)
        return std::nullopt;
    return mapRecords(*records);
}

VHImportResult VHLastPassImporter::mapRecords(const VHLastPassCsv::Records &records) const
{
    VHImportResult result;
    if (records.isEmpty())
        return result;
    qsizetype first = 0;
    Columns columns;
    if (const std::optional<Columns> header = headerColumns(records.first())) {
        columns = *header;
        first = 1;
    }
    result.items.reserve(records.size() - first);
    const qint64 stamp = VHItem::now();
    for (qsizetype i = first; i < records.size(); ++i) {
        const QStringList &fields = records.at(i);
        if (fields.size() != columns.width) {
            ++result.skippedRecords;
            continue;
        }
        const Row row = columns.row(fields);
        // A header again, as in files joined from two exports.
        if (row.url == u"url" && row.fav == u"fav")
            continue;
        result.items.append(mapRow(row, stamp));
    }
    return result;
}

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
        const QStringList lines = row.extra.split(u'\n');
        const QString &first = lines.first();
        const VHLastPassNoteKind *kind = first.startsWith(u"NoteType:")
            ? VHLastPassNoteKind::forName(QStringView(first).sliced(9))
            : nullptr;
        if (kind) {
            folderType = kind->folderType;
            item->setType(kind->itemType);
            item->setTitle(titleOr(row.name, kind->defaultTitle.toString()));
            if (kind->nameIsSoftwareName && !row.name.isEmpty())
                fields.insert(u"softwareName"_s, row.name);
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
        fields.insert(u"autoLogin"_s, true);
        fields.insert(u"url"_s, row.url);
        fields.insert(u"username"_s, row.username);
        fields.insert(u"password"_s, row.password);
        // A login's own notes are kept with it.
        if (!row.extra.isEmpty())
            fields.insert(u"note"_s, row.extra);
    }
    if (!row.totp.isEmpty()) {
        customFields.append(QJsonObject {
            { u"type"_s, VHRowTypeConcealed },
            { u"key"_s, VHUtils::generateUUID() },
            { u"label"_s, u"TOTP"_s },
            { u"value"_s, row.totp },
        });
    }

    QJsonObject data { { u"fields"_s, fields } };
    if (!customFields.isEmpty())
        data.insert(u"customFields"_s, customFields);
    item->setData(data);
    return { item, folderType };
}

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
