// What a hostile or broken export cannot do to the importers: take memory
// without bound, flood the log, or pass a file off as another by its name.
#include "ExchangeTestSupport.h"
#include "VH1PasswordImporter.h"
#include "VHImportLimits.h"
#include "VHItem.h"
#include "VHKelvaImporter.h"
#include "VHLastPassImporter.h"
#include "VHTypes.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Feeds generated exports to the importers and checks what they refuse and how they say so. csvRow
// and pifRecord build single records, which the tests join into files that cross one limit at a
// time, and mapFile hands such a file to the importer for its format. Further tests cover a quote
// left open and the limits in force when none are set. The last test imports an archive into a
// store while captureLog stands in for Qt's message handler and collects the log in a list shared
// under logMutex.
enum class Format { Csv, OnePif };

const QByteArray csvHeader = "url,username,password,extra,name,grouping,fav\n";
// Starts with a line break because pifRecord ends without one, and the separator has to stand on a
// line of its own.
const QByteArray pifSeparator = "\n***5642bee8-a5ff-11dc-8314-0800200c9a66***\n";

// Fills the seven columns of csvHeader in order, with extra and grouping left empty. The values
// are not quoted, so a comma, quote or line break in them would shift the columns.
QByteArray csvRow(const QByteArray &password, const QByteArray &name = "Site")
{
    return "https://site.example/,user," + password + ",," + name + ",,0\n";
}

// The title goes into the JSON without escaping. A caller can therefore close the string and add
// members of its own, as the case of the oversized record does.
QByteArray pifRecord(const QByteArray &password, const QByteArray &title = "Site")
{
    return R"({"typeName":"webforms.WebForm","title":")" + title
           + R"(","secureContents":{"fields":[{"designation":"password","value":")" + password + R"("}]}})";
}

std::optional<VHImportResult> mapFile(Format format, const QString &path, const VHImportLimits &limits,
                                      VHError *error)
{
    if (format == Format::Csv) {
        VHLastPassImporter importer;
        importer.setLimits(limits);
        return importer.mapFile(path, error);
    }
    VH1PasswordImporter importer;
    importer.setLimits(limits);
    return importer.mapFile(path, error);
}

} // namespace

// Each limit fails the whole file with an error that says which limit, and a
// file right at the limits still comes in whole.
TEST(ImportLimits, FieldsRecordsAndFilesBeyondTheLimitsAreRefusedWithAClearError)
{
    // The limits lie well apart, 128 for a field, 512 for a record and 4096 for a file, so that a
    // case can cross one and stay below the others.
    VHImportLimits small;
    small.maxFileBytes = 4096;
    small.maxRecordLength = 512;
    small.maxFieldLength = 128;
    // The limit itself is still allowed: 128 characters pass and 129 are refused.
    const QByteArray atFieldLimit(128, 'p');
    const QByteArray overFieldLimit(129, 'p');

    // Sixty fields of ten characters and their commas make 660, over the record limit of 512,
    // while no single field comes near 128.
    QByteArray manyFields = "https://site.example/,user,pw,";
    for (int n = 0; n < 60; ++n)
        manyFields += "0123456789,";
    manyFields += "Site,,0\n";
    QByteArray manyCsvRows = csvHeader;
    // Stops at the first row that takes the file past 4096 bytes. The rows are short, so the file
    // limit is the one that is crossed.
    while (manyCsvRows.size() <= 4096)
        manyCsvRows += csvRow("pw");
    QByteArray manyPifRecords;
    while (manyPifRecords.size() <= 4096)
        manyPifRecords += pifRecord("pw") + pifSeparator;
    // The key has 200 characters, which shows that member names are held to the field limit as
    // well as values.
    const QByteArray longKey = R"({"typeName":"webforms.WebForm","title":"Site",")" + QByteArray(200, 'k')
                               + R"(":1})";

    struct Case
    {
        const char *name;
        Format format;
        QByteArray text;
        qint64 error; // 0: imports
        // A piece of text the error must contain, mostly the place of the fault, or null where
        // none is checked.
        const char *mentions = nullptr;
    };
    const Case cases[] = {
        {"CSV field at the limit", Format::Csv, csvHeader + csvRow(atFieldLimit), 0},
        {"CSV field over the limit", Format::Csv, csvHeader + csvRow("a") + csvRow(overFieldLimit),
         VHImportLimits::FieldTooLong, "line 3"},
        {"CSV quoted field over the limit across lines", Format::Csv,
         csvHeader + "https://site.example/,user,pw,\"" + QByteArray(100, 'n') + "\n" + QByteArray(40, 'n')
             + "\",Site,,0\n",
         VHImportLimits::FieldTooLong, "line 2"},
        {"CSV record of short fields over the limit", Format::Csv, csvHeader + manyFields,
         VHImportLimits::RecordTooLarge, "line 2"},
        {"CSV file over the limit", Format::Csv, manyCsvRows, VHImportLimits::FileTooLarge, "4 KB"},
        {"1pif string at the limit", Format::OnePif, pifRecord(atFieldLimit), 0},
        {"1pif string over the limit", Format::OnePif, pifRecord("a") + pifSeparator + pifRecord(overFieldLimit),
         VHImportLimits::FieldTooLong, "Record 2"},
        {"1pif key over the limit", Format::OnePif, longKey, VHImportLimits::FieldTooLong, "Record 1"},
        {"1pif record over the limit", Format::OnePif,
         pifRecord("a", QByteArray(100, 't') + R"(","notes":")" + QByteArray(100, 'n') + R"(","more":")"
                            + QByteArray(100, 'm') + R"(","other":")" + QByteArray(120, 'o')),
         VHImportLimits::RecordTooLarge, "Record 1"},
        {"1pif file over the limit", Format::OnePif, manyPifRecords, VHImportLimits::FileTooLarge, "4 KB"},
    };
    const QString dir = freshExchangeFolder(QStringLiteral("limits"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + (c.format == Format::Csv ? QStringLiteral("/export.csv")
                                                             : QStringLiteral("/export.1pif"));
        QFile file(path);
        // Cases of one format share a path, so the text of the case before must go.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(c.text), c.text.size());
        // Closing flushes the text to disk before the importer opens the path by itself.
        file.close();
        VHError error;
        const std::optional<VHImportResult> result = mapFile(c.format, path, small, &error);
        if (c.error == 0) {
            ASSERT_TRUE(result) << error.toString().toStdString();
            ASSERT_EQ(result->items.size(), 1);
            // Both importable cases use a password of 128 characters. Finding all of them shows
            // that the value was taken whole and not cut to fit.
            EXPECT_EQ(result->items.first().item->field(QStringLiteral("password")).toString().size(), 128);
            continue;
        }
        EXPECT_FALSE(result);
        EXPECT_EQ(error.domain, VHImportLimits::errorDomain());
        EXPECT_EQ(error.code, c.error) << error.toString().toStdString();
        if (c.mentions) {
            EXPECT_TRUE(error.description.contains(QLatin1String(c.mentions))) << error.toString().toStdString();
        }
    }
}

// A quote that is never closed would make the rest of the file one field, as
// long as the rest: that is the broken quote, not a field beyond the limit, and
// the rows after it are read on without holding more than the limit.
TEST(ImportLimits, AQuoteThatNeverClosesIsNoFieldBeyondTheLimit)
{
    VHLastPassImporter importer;
    VHImportLimits small;
    small.maxFileBytes = 4096;
    small.maxRecordLength = 512;
    small.maxFieldLength = 128;
    importer.setLimits(small);

    QByteArray rows;
    // These 30 rows come to 1250 bytes. Read as part of the open quote they would break both the
    // field and the record limit, though the file stays below 4096.
    for (int n = 0; n < 30; ++n)
        rows += csvRow("pw", "Site " + QByteArray::number(n));
    VHError error;
    const std::optional<VHImportResult> result
        = importer.mapData(QByteArray(csvHeader + csvRow("pw") + "https://site.example/,user,\"pw,,Broken,,0\n" + rows),
            &error);
    ASSERT_TRUE(result) << error.toString().toStdString();
    EXPECT_EQ(result->items.size(), 31);
    EXPECT_EQ(result->skippedRecords, 1);
    EXPECT_TRUE(result->skipReasons.value(0).contains(
        QLatin1String("the record on line 3 has a quoted field that is never closed")));

    // Alone on the last line, it costs its record only.
    EXPECT_FALSE(importer.mapData(QByteArray(csvHeader + "https://site.example/,user,\"" + QByteArray(3000, 'x')), &error));
    // The 3000 characters after the quote are far over the field limit, yet the error names the
    // open quote. As this was the only record, nothing is left to import and the call fails.
    EXPECT_TRUE(error.description.contains(QLatin1String("the file ends inside the record on line 2")))
        << error.toString().toStdString();
}

TEST(ImportLimits, TheDefaultsRefuseAHugeFieldAndKeepRealOnes)
{
    const QByteArray note(64 * 1024, 'n'); // a long secure note
    // One byte over 1 MiB. With the note of 65,536 bytes accepted, this places the default field
    // limit between 64 KiB and 1 MiB.
    const QByteArray huge((1 << 20) + 1, 'x');
    VHError error;
    EXPECT_TRUE(VHLastPassImporter().mapData(QByteArray(csvHeader + csvRow(note)), &error)) << error.toString().toStdString();
    EXPECT_FALSE(VHLastPassImporter().mapData(QByteArray(csvHeader + csvRow(huge)), &error));
    EXPECT_EQ(error.code, VHImportLimits::FieldTooLong);
    EXPECT_TRUE(VH1PasswordImporter().mapData(pifRecord(note), &error)) << error.toString().toStdString();
    EXPECT_FALSE(VH1PasswordImporter().mapData(pifRecord(huge), &error));
    EXPECT_EQ(error.code, VHImportLimits::FieldTooLong);
}

namespace {

// Guards the pointer below and the list it points to, since Qt calls a message handler on
// whichever thread logs.
QMutex logMutex;
QStringList *capturedLog = nullptr;

// Qt takes a plain function pointer as handler, which cannot capture, so the list is reached
// through a global. Messages of other categories are dropped while this is installed.
void captureLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker locked(&logMutex);
    if (capturedLog && QLatin1String(context.category) == QLatin1String("kelva.exchange"))
        capturedLog->append(message);
}

} // namespace

// Many refused entries of one kind give a few lines and a count, not a line
// each; an attachment name that hides its real extension behind a direction
// override comes in without the override; and no name can break a log line.
TEST(ImportLimits, RefusalsLogAFewLinesPerKindAndNamesLoseHiddenControls)
{
    const VHItemPtr folder = VHItem::itemWithTitle(QStringLiteral("Imported"), VHFolderTypeOther);
    const VHItemPtr album = VHItem::itemWithTitle(QStringLiteral("Files"), VHItemTypeImages);
    const QString f = folder->uuid();
    const QString i = album->uuid();
    // The override U+202E makes the text after it display from right to left, so the first
    // attachment would show as "invoiceexe.pdf" although it is an .exe. The last name consists of
    // the override alone; nothing remains once it is taken out, so that attachment is skipped.
    QList<ZipEntry> entries = {{f + QStringLiteral(".item"), folder->toJSON()},
                               {f + u'/' + i + QStringLiteral(".item"), album->toJSON()},
                               {f + u'/' + i + QStringLiteral("/invoice\u202Efdp.exe"), QByteArrayLiteral("MZ")},
                               {f + u'/' + i + QStringLiteral("/\u2066notes\u2069.txt"), QByteArrayLiteral("t")},
                               {f + u'/' + i + QStringLiteral("/\u202E"), QByteArrayLiteral("nothing left")}};
    for (int n = 0; n < 500; ++n)
        entries.append({QStringLiteral("junk-%1.item").arg(n), QByteArrayLiteral("{}")});
    entries.append({QStringLiteral("line\nbreak.item"), QByteArrayLiteral("{}")});
    const QString archive = freshExchangeFolder(QStringLiteral("log-flood")) + QStringLiteral("/f.klvexp");
    ASSERT_TRUE(writeZip(archive, entries));

    ExchangeStore store(QStringLiteral("log-flood"));
    QStringList log;
    {
        QMutexLocker locked(&logMutex);
        // Set before the handler is installed, so the first message already finds its list.
        capturedLog = &log;
    }
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    VHError error;
    const auto outcome = VHKelvaImporter().importFile(store.db(), archive, &error);
    // Restored before the first ASSERT that could leave the test, since the handler must not
    // outlive the local list.
    qInstallMessageHandler(previous);
    {
        QMutexLocker locked(&logMutex);
        // A thread that is still inside captureLog now finds null instead of a list about to go
        // out of scope.
        capturedLog = nullptr;
    }
    ASSERT_TRUE(outcome) << error.toString().toStdString();
    EXPECT_EQ(outcome->attachments, 2);
    // The 500 junk entries, the name with the line break and the name that came out empty make
    // 502.
    EXPECT_GE(outcome->skipped, 502);

    EXPECT_LE(log.size(), 10) << log.join(u'\n').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("more like this")).size(), 1) << log.join(u'\n').toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("498 more")).size(), 1) << log.join(u'\n').toStdString();
    for (const QString &line : std::as_const(log))
        EXPECT_FALSE(line.contains(u'\n')) << line.toStdString();

    QStringList names;
    {
        // The lock is held for the whole walk, so the children cannot change under it.
        std::lock_guard locked(store.db());
        const VHItemPtr imported = store.db().itemWithUID(i);
        ASSERT_TRUE(imported);
        for (const VHItemPtr &attachment : imported->childItems()) {
            names << attachment->data().value(QStringLiteral("fileName")).toString();
            // The title must have lost the override too, not just the stored file name.
            EXPECT_EQ(attachment->title(), names.last());
        }
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("invoicefdp.exe"), QStringLiteral("notes.txt")}));
}
