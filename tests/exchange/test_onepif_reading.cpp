/*
 * Feeds 1pif text to VH1PasswordImporter from memory and from disk, and checks which records
 * become items, which are counted as skipped or unknown, and which inputs fail outright. The
 * in-memory cases join small records with a separator line, run them through mapData and compare
 * titles and counters, so a lost or reordered record shows up. The disk cases call mapFile on a
 * sample file or on a temporary folder that each run fills itself. The rule for what counts as a
 * separator line is also tested on its own.
 */
#include "OnePifTestSupport.h"
#include "TestEnvironment.h"
#include "VH1PasswordImporter.h"
#include "VH1PifReader.h"
#include "VHClock.h"
#include "VHItem.h"
#include "VHTypes.h"

#include "VHUtils.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <tuple>

namespace {

// Holds no line end, so each case adds its own and can use "\n", "\r\n" or none after the last
// separator.
const QByteArray sep = "***5642bee8-a5ff-11dc-8314-0800200c9a66***";

// Pastes both arguments into the JSON without escaping. A quote or backslash in them would break
// the record, while raw bytes pass through, which the invalid UTF-8 case relies on with "p\xff".
QByteArray webForm(const char *title, const char *password = "pw")
{
    return QByteArray(R"({"typeName":"webforms.WebForm","title":")") + title
        + R"(","secureContents":{"fields":[{"designation":"password","value":")" + password + R"("}]}})";
}

// Keeps the order of result.items, so a comparison with the returned list checks order as well as
// content.
QStringList titles(const VHImportResult &result)
{
    QStringList list;
    for (const VHImportedItem &imported : result.items)
        list.append(imported.item->title());
    return list;
}

// A failed import is recorded with EXPECT_TRUE, because the ASSERT macros cannot be used in a
// function that returns a value. The caller then goes on with an empty result, so it must check
// the item count before indexing.
VHImportResult mapData(const QByteArray &text)
{
    VHManualClock clock;
    clock.setSecondsSinceReferenceDate(OnePif::testNow);
    VH1PasswordImporter importer;
    VHError error;
    const std::optional<VHImportResult> result = importer.mapData(text, &error);
    EXPECT_TRUE(result) << error.toString().toStdString();
    return result.value_or(VHImportResult());
}

// A short write counts as failure. The file is closed when the local QFile goes away on return, so
// callers can read the path straight afterwards.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

TEST(OnePifReading, SeparatorLines)
{
    // A separator is a whole line: three stars, at least one character, three stars, and at most a
    // trailing "\r". Lower-case letters, digits, commas and hyphens are accepted in the middle,
    // while capitals and spaces are not. "******" fails because nothing stands between the stars.
    const std::pair<const char *, bool> cases[] = {
        { "***5642bee8-a5ff-11dc-8314-0800200c9a66***", true },
        { "***5642bee8-a5ff-11dc-8314-0800200c9a66***\r", true },
        { "***a,b-1***", true },
        { "***x***", true },
        { "******", false },
        { "***ABC***", false },
        { "***a b***", false },
        { " ***abc***", false },
        { "***abc*** ", false },
        { "**abc**", false },
        { "{\"v\":\"***abc***\"}", false },
    };
    for (const auto &[line, expected] : cases)
        EXPECT_EQ(VH1PifReader::isSeparatorLine(QByteArrayView(line)), expected) << line;
}

TEST(OnePifReading, SplittingCases)
{
    struct Case
    {
        const char *what;
        QByteArray text;
        // The titles are joined with commas for the comparison, so no title in this table may
        // contain one.
        const char *titles; // comma-separated
        // Counts records that hold something but cannot be read as one JSON object. Blank
        // stretches between separators do not count.
        int skipped;
    };
    // Damage must stay within its own record. In the two-on-one-line case, a and b form a single
    // stretch up to the separator, which is not one valid object, so both are lost but skipped is
    // 1 and c still arrives. In the byte order mark case, the empty stretch between the two
    // separators and the final spaces add nothing, which leaves "a" and 0.
    const Case cases[] = {
        { "each record followed by a separator",
            webForm("a") + "\n" + sep + "\n" + webForm("b") + "\n" + sep + "\n", "a,b", 0 },
        { "last record without its separator", webForm("a") + "\n" + sep + "\n" + webForm("b"), "a,b", 0 },
        { "carriage returns", webForm("a") + "\r\n" + sep + "\r\n" + webForm("b") + "\r\n" + sep + "\r\n",
            "a,b", 0 },
        { "byte order mark and blank records",
            "\xEF\xBB\xBF" + webForm("a") + "\n" + sep + "\n\n" + sep + "\n  \n", "a", 0 },
        { "no separator at all", webForm("a"), "a", 0 },
        { "broken record between good ones",
            webForm("a") + "\n" + sep + "\n{\"typeName\":\"webforms.WebForm\",\"title\":\"cut\n" + sep + "\n"
                + webForm("b") + "\n" + sep + "\n",
            "a,b", 1 },
        { "truncated last record", webForm("a") + "\n" + sep + "\n{\"typeName\":\"webforms.WebForm\",\"ti",
            "a", 1 },
        { "elements that are not objects",
            "[1,2]\n" + sep + "\n\"text\"\n" + sep + "\n" + webForm("a") + "\n" + sep, "a", 2 },
        { "two records on one line are one broken record",
            webForm("a") + webForm("b") + "\n" + sep + "\n" + webForm("c"), "c", 1 },
        { "invalid UTF-8 costs only its record",
            webForm("a", "p\xff") + "\n" + sep + "\n" + webForm("b") + "\n" + sep + "\n", "b", 1 },
    };
    for (const Case &c : cases) {
        const VHImportResult result = mapData(c.text);
        EXPECT_EQ(titles(result).join(u','), QString::fromUtf8(c.titles)) << c.what;
        EXPECT_EQ(result.skippedRecords, c.skipped) << c.what;
    }
}

// The title alone would pass as a separator line, but here it sits inside a longer line that
// starts with a brace, so the record must not be cut there.
TEST(OnePifReading, ValuesAreNeverRewritten)
{
    // Text that looks like a separator, and check marks, inside values stay as they are.
    const QByteArray text = webForm("***abc***", "x***a,b-1***y\xE2\x9C\x93") + "\n" + sep + "\n";
    const VHImportResult result = mapData(text);
    // Has to be an ASSERT, since the lines below index items[0] and would read past the end of an
    // empty list.
    ASSERT_EQ(result.items.size(), 1);
    EXPECT_EQ(result.items[0].item->title(), QStringLiteral("***abc***"));
    EXPECT_EQ(result.items[0].item->field(QStringLiteral("password")).toString(),
        QString::fromUtf8("x***a,b-1***y\xE2\x9C\x93"));
}

TEST(OnePifReading, RecordsOfOtherTypesAreCountedApart)
{
    // The brackets around the separator parts are needed: without them the raw literal and "\n"
    // would be two plain pointers, which cannot be added. Both leading records are valid JSON
    // objects, so a foreign or absent typeName raises unknownRecords to 2 and leaves
    // skippedRecords at 0.
    const QByteArray text = R"({"typeName":"system.folder.Regular","title":"Work"})" + ("\n" + sep + "\n")
        + R"({"title":"no type"})" + ("\n" + sep + "\n") + webForm("a") + "\n" + sep + "\n";
    const VHImportResult result = mapData(text);
    EXPECT_EQ(titles(result), QStringList { QStringLiteral("a") });
    EXPECT_EQ(result.unknownRecords, 2);
    EXPECT_EQ(result.skippedRecords, 0);
}

TEST(OnePifReading, SampleFileGivesItsItemsInOrder)
{
    VH1PasswordImporter importer;
    VHError error;
    const std::optional<VHImportResult> result
        = importer.mapFile(TestEnvironment::dataFile(QStringLiteral("exchange/sample.1pif")), &error);
    ASSERT_TRUE(result.has_value()) << error.toString().toStdString();
    EXPECT_EQ(result->skippedRecords, 1);
    EXPECT_EQ(result->unknownRecords, 1);
    EXPECT_EQ(result->incompleteRecords, 0) << result->incompleteReasons.join(u'\n').toStdString();

    // Listed in the order the items must come out. Several types share a folder, for instance
    // cards and bank accounts, so type and folder are checked separately.
    const std::tuple<const char *, qint64, qint64> expected[] = {
        { "Example Mail", VHItemTypeWebLogin, VHFolderTypeWebLogins },
        { "Router admin", VHItemTypeWebLogin, VHFolderTypeWebLogins },
        { "Visa Gold", VHItemTypeCreditCard, VHFolderTypeWallet },
        { "Me", VHItemTypeIdentity, VHFolderTypeOther },
        { "Door codes", VHItemTypeNote, VHFolderTypeNotes },
        { "Checking", VHItemTypeBankAccount, VHFolderTypeWallet },
        { "Work mail", VHItemTypeEmailAccount, VHFolderTypeAccounts },
        { "Build box", VHItemTypeServerAccount, VHFolderTypeAccounts },
        { "PhotoTool", VHItemTypeSoftwareLicense, VHFolderTypeOther },
        { "Old card", VHItemTypeCreditCard, VHFolderTypeWallet },
    };
    // Stops the test on a mismatch, because the loop runs over the result's size and would index
    // past the end of expected if there were extra items.
    ASSERT_EQ(result->items.size(), std::size(expected));
    QSet<QString> uuids;
    for (qsizetype i = 0; i < result->items.size(); ++i) {
        const VHImportedItem &imported = result->items[i];
        const auto &[title, type, folder] = expected[i];
        EXPECT_EQ(imported.item->title(), QString::fromUtf8(title));
        EXPECT_EQ(imported.item->type(), type) << title;
        EXPECT_EQ(imported.folderType, folder) << title;
        EXPECT_EQ(imported.item->dateTrashed(), 0) << title;
        EXPECT_TRUE(VHUtils::isCanonicalUUID(imported.item->uuid())) << title;
        // The set drops duplicates, so one repeated uuid among the ten items would leave 9 entries
        // and fail the size check after the loop.
        uuids.insert(imported.item->uuid());
    }
    EXPECT_EQ(uuids.size(), result->items.size());

    // The same file again gives new items, not the same ones.
    const std::optional<VHImportResult> again
        = importer.mapFile(TestEnvironment::dataFile(QStringLiteral("exchange/sample.1pif")));
    ASSERT_TRUE(again.has_value());
    EXPECT_NE(again->items[0].item->uuid(), result->items[0].item->uuid());
}

TEST(OnePifReading, FileAndPackageFolder)
{
    // Deletes the folder with everything in it when the test ends, including when an ASSERT leaves
    // early.
    QTemporaryDir dir;
    const QByteArray text = webForm("a") + "\n" + sep + "\n";
    VH1PasswordImporter importer;

    // A package folder holding data.1pif, whatever its name's letter case.
    const QString package = dir.filePath(QStringLiteral("Export.1PIF"));
    ASSERT_TRUE(QDir().mkpath(package));
    ASSERT_TRUE(writeFile(package + QStringLiteral("/data.1pif"), text));
    std::optional<VHImportResult> result = importer.mapFile(package);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->items.size(), 1);

    // A file whose extension differs only in letter case.
    const QString upper = dir.filePath(QStringLiteral("items.1Pif"));
    ASSERT_TRUE(writeFile(upper, text));
    result = importer.mapFile(upper);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->items.size(), 1);

    // Failures are reported, not mistaken for an empty import.
    VHError error;
    // The folder's name is acceptable but it holds no data.1pif, which must give the same ENOENT
    // as a path that does not exist.
    const QString empty = dir.filePath(QStringLiteral("Empty.1pif"));
    ASSERT_TRUE(QDir().mkpath(empty));
    EXPECT_FALSE(importer.mapFile(empty, &error).has_value());
    EXPECT_EQ(error.code, ENOENT);

    // Same bytes and base name as items.1Pif above, so only the extension can account for the
    // refusal. The check asks for some error without fixing its code.
    const QString other = dir.filePath(QStringLiteral("items.csv"));
    ASSERT_TRUE(writeFile(other, text));
    // Cleared before each new attempt, so the code left by the previous failure cannot satisfy the
    // next check.
    error = {};
    EXPECT_FALSE(importer.mapFile(other, &error).has_value());
    EXPECT_FALSE(error.isNull());

    error = {};
    EXPECT_FALSE(importer.mapFile(dir.filePath(QStringLiteral("missing.1pif")), &error).has_value());
    EXPECT_EQ(error.code, ENOENT);
}

TEST(OnePifReading, ImporterIdentity)
{
    // Being const, this object also requires the three getters to be const methods. The extension
    // is expected without a leading dot.
    const VH1PasswordImporter importer;
    EXPECT_EQ(importer.name(), QStringLiteral("1Password"));
    EXPECT_EQ(importer.extensions(), QStringLiteral("1pif"));
    EXPECT_TRUE(importer.infoText().contains(QStringLiteral("(1pif)")));
}
