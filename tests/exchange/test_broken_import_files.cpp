// Broken LastPass, 1pif and Kelva export files: a file that yields nothing is
// refused with the reason in words, and a partly broken one gives what it can
// with a count and the reasons for what it left out.
#include "ExchangeTestSupport.h"
#include "VH1PasswordImporter.h"
#include "VHKelvaExporter.h"
#include "VHKelvaImporter.h"
#include "VHLastPassImporter.h"
#include "VHTypes.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Selects the importer in mapData, so that one table of cases can cover both formats.
enum class Format { LastPass, OnePif };

const QByteArray header = "url,username,password,totp,extra,name,grouping,fav\n";
const QByteArray sep = "***5642bee8-a5ff-11dc-8314-0800200c9a66***\n";

// A good row of eight fields, with the name used for both the host and the title. The name goes in
// unquoted, so it must hold no comma, quote or line break.
QByteArray lastPassRow(const char *name)
{
    return QByteArray("https://") + name + ".example,anna,pw,,,"+ name + ",,0\n";
}

// A login record on one line, without the separator, which callers add themselves. The title is
// pasted between two raw strings without escaping, so it must be valid inside a JSON string as it
// stands.
QByteArray webForm(const char *title)
{
    return QByteArray(R"({"typeName":"webforms.WebForm","title":")") + title
        + R"(","secureContents":{"fields":[{"designation":"password","value":"pw"}]}})" + "\n";
}

// A row of the given number of fields, all "x": wideRow(3) is "x,x,x" and a line break.
QByteArray wideRow(int columns)
{
    QByteArray row;
    // Each column takes exactly two bytes, the "x" and a comma or the final line break, so 500,000
    // columns fill 1,000,000 bytes without the array growing on the way.
    row.reserve(columns * 2);
    for (int i = 1; i < columns; ++i)
        row += "x,";
    return row + "x\n";
}

// A thousand rows after the header, the one on line `strayLine` with a
// password that starts with a quote the export did not double.
QByteArray thousandRowsWithAStrayQuote(int strayLine)
{
    QByteArray file = header;
    for (int line = 2; line <= 1001; ++line) {
        const QByteArray n = QByteArray::number(line);
        // The line number goes into the host, password and title, so a test can tell which row an
        // item came from. On the stray line the password becomes "pw502 with only the opening
        // quote, and no later row has a quote that could close it.
        file += "https://site" + n + ".example,anna," + (line == strayLine ? "\"pw" : "pw") + n + ",,,Site " + n
            + ",,0\n";
    }
    return file;
}

// Runs only the reading and mapping step on bytes in memory. No database is involved, so the cases
// need no store.
std::optional<VHImportResult> mapData(Format format, const QByteArray &bytes, VHError *error)
{
    if (format == Format::LastPass)
        return VHLastPassImporter().mapData(bytes, error);
    return VH1PasswordImporter().mapData(bytes, error);
}

} // namespace

// Runs each damaged file through its importer and checks one of two outcomes: a refusal whose
// error holds the expected words, or a result with the right counts and reasons.
TEST(BrokenImportFiles, NothingImportableIsAnErrorThatSaysWhyAndPartsAreTakenWithTheirReasons)
{
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489");
    const struct
    {
        const char *name;
        Format format;
        QByteArray bytes;
        int items; // -1: refused
        // Compared only when the file is accepted; refused cases carry 0 here and it is not looked
        // at.
        int skipped;
        const char *says; // in the error, or in the reasons joined with "; "
    } cases[] = {
        // LastPass: refused.
        { "empty file", Format::LastPass, "", -1, 0, "not a LastPass export: the file is empty" },
        { "header cut short", Format::LastPass, "url,username,pass", -1, 0,
            "not a LastPass export: the header line lacks “password”, “extra”, “name”, “fav”" },
        { "no header and no row of seven columns", Format::LastPass, "hello,world\nhow are you\n", -1, 0,
            "not a LastPass export: the header line “url,username,password,totp,extra,name,grouping,fav” is "
            "missing" },
        { "one row of 500,000 columns alone", Format::LastPass, wideRow(500000), -1, 0,
            "header line “url,username,password,totp,extra,name,grouping,fav” is missing" },
        { "one row of 500,000 columns after the header", Format::LastPass, header + wideRow(500000), -1, 0,
            "Nothing in the file could be imported: the record on line 2 has 500000 fields where the header "
            "names 8." },
        { "a header alone", Format::LastPass, header, -1, 0, "The LastPass export holds no records." },
        { "cut inside the first record", Format::LastPass, header + "https://a.example,anna,\"pw", -1, 0,
            "Nothing in the file could be imported: the file ends inside the record on line 2 (a quoted field "
            "that starts on line 2 is never closed)." },
        { "binary", Format::LastPass, png, -1, 0, "The file is not UTF-8 text (line 1)." },
        // LastPass: what can be read is taken.
        { "cut inside a quoted note after good rows", Format::LastPass,
            header + lastPassRow("a") + lastPassRow("b") + "https://c.example,anna,pw,,\"a note\nthat goes on", 2,
            2,
            "the record on line 4 has a quoted field that is never closed (it starts on line 4; the lines after "
            "it were read as records of their own); the record on line 5 has 1 field where the header names 8" },
        { "cut on the quote's own line after good rows", Format::LastPass,
            header + lastPassRow("a") + "https://c.example,anna,\"pw", 1, 1,
            "the file ends inside the record on line 3 (a quoted field that starts on line 3 is never closed)" },
        // The rows after a stray quote are not swallowed into its record.
        { "a stray quote between good rows", Format::LastPass,
            header + lastPassRow("a") + lastPassRow("b") + "https://c.example,anna,\"pw,,,c,,0\n" + lastPassRow("d")
                + lastPassRow("e") + "https://f.example,anna,\"\"\"\",\"\",,f,,0\n",
            5, 1,
            "the record on line 4 has a quoted field that is never closed (it starts on line 4; the lines after "
            "it were read as records of their own)" },
        { "a thousand rows with a stray quote on line 502", Format::LastPass, thousandRowsWithAStrayQuote(502),
            999, 1, "the record on line 502 has a quoted field that is never closed" },
        { "a note whose closing quote is lost", Format::LastPass,
            header + lastPassRow("a") + "http://sn,,,\"NoteType:Server\nHostname:h\nPassword:p,S,,0\n"
                + lastPassRow("b"),
            2, 3,
            "the record on line 3 has a quoted field that is never closed (it starts on line 3; the lines after "
            "it were read as records of their own); the record on line 4 has 1 field where the header names 8; "
            "the record on line 5 has 4 fields where the header names 8" },
        { "rows run together until a later quote closes the stray one", Format::LastPass,
            header + lastPassRow("a") + "https://b.example,anna,\"pw,,,b,,0\n" + lastPassRow("c")
                + "https://d.example,anna,pw,,\"a, note\",d,,0\n" + lastPassRow("e"),
            2, 1, "the record on lines 3 to 5 has 7 fields where the header names 8" },
        { "a row of 500,000 columns between good ones", Format::LastPass,
            header + lastPassRow("a") + wideRow(500000) + lastPassRow("b"), 2, 1,
            "the record on line 3 has 500000 fields where the header names 8" },
        { "many broken rows keep a few reasons", Format::LastPass,
            header + lastPassRow("a") + "1,2\n3\n4,5,6\n7,8\n9\n", 1, 5,
            "the record on line 3 has 2 fields where the header names 8; the record on line 4 has 1 field "
            "where the header names 8; the record on line 5 has 3 fields where the header names 8 and 2 more records" },

        // 1pif: refused.
        { "empty file", Format::OnePif, "", -1, 0, "This is not a 1Password interchange file: it holds no records." },
        { "separators only", Format::OnePif, sep + sep, -1, 0, "it holds no records" },
        { "binary", Format::OnePif, png, -1, 0, "This is not a 1Password interchange file." },
        { "plain text", Format::OnePif, "Dear Anna,\nhere are the passwords.\n", -1, 0,
            "This is not a 1Password interchange file." },
        { "one record cut short", Format::OnePif, R"({"typeName":"webforms.WebForm","ti)", -1, 0,
            "Nothing in the file could be imported: the file ends inside the record on line 1." },
        { "records of kinds not imported", Format::OnePif,
            R"({"typeName":"system.folder.Regular","title":"F"})" "\n" + sep + R"({"title":"no kind"})" "\n" + sep,
            -1, 0,
            "Nothing in the file could be imported: the record on line 1 is of a kind Kelva does not import "
            "(“system.folder.Regular”); the record on line 3 names no kind (“typeName”)." },
        // 1pif: what can be read is taken.
        { "file cut inside its last record", Format::OnePif,
            webForm("a") + sep + webForm("b") + sep + R"({"typeName":"webforms.WebForm","title":"c","secure)", 2,
            1, "the file ends inside the record on line 5" },
        { "record cut short between good ones", Format::OnePif,
            webForm("a") + sep + "{\"typeName\":\"webforms.WebForm\",\"title\":\"cut\n" + sep + webForm("b") + sep,
            2, 1, "the record on line 3 is cut short" },
        { "records that are no objects or no JSON", Format::OnePif,
            "\n\n[1,2]\n" + sep + webForm("a") + sep + "{\"title\": nope}\n" + sep, 1, 2,
            "the record on line 3 is not a JSON object; the record on line 7 is not valid JSON" },
    };
    // One loop serves both outcomes. The trace adds the case's name to each failure, since the
    // checks are the same lines for all of them.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VHError error;
        const std::optional<VHImportResult> result = mapData(c.format, c.bytes, &error);
        if (c.items < 0) {
            ASSERT_FALSE(result.has_value());
            // Case is ignored so that a case may give just a piece of the message, whether or not
            // that piece begins the sentence.
            EXPECT_TRUE(error.description.contains(QString::fromUtf8(c.says), Qt::CaseInsensitive))
                << error.description.toStdString();
            // A refused file has no result, so the checks below would read an empty optional.
            continue;
        }
        // ASSERT, because the lines after it dereference the result.
        ASSERT_TRUE(result.has_value()) << error.toString().toStdString();
        EXPECT_EQ(result->items.size(), c.items);
        // Records of a kind that is not imported are counted apart from those that could not be
        // read; the cases give the sum of the two.
        EXPECT_EQ(result->skippedRecords + result->unknownRecords, c.skipped);
        // The total lets the text say how many records it leaves unnamed: with five broken rows,
        // three are described and "and 2 more records" follows.
        const QString reasons = VHDatabaseImporter::reasonsText(result->skipReasons, c.skipped);
        EXPECT_TRUE(reasons.contains(QString::fromUtf8(c.says))) << reasons.toStdString();
    }

    // The rows after a stray quote come out as they are in the file.
    const std::optional<VHImportResult> thousand = VHLastPassImporter().mapData(thousandRowsWithAStrayQuote(502));
    ASSERT_TRUE(thousand && thousand->items.size() == 999);
    for (const int line : { 501, 503, 1001 }) {
        const VHItemPtr item = thousand->items.at(line < 502 ? line - 2 : line - 3).item;
        EXPECT_EQ(item->title(), u"Site %1"_s.arg(line));
        // The password shows that the fields of each row stayed together, on both sides of the
        // stray quote and at the end of the file.
        EXPECT_EQ(item->data().value(u"fields"_s).toObject().value(u"password"_s).toString(), u"pw%1"_s.arg(line));
    }
}

// A 1pif record with parts of the wrong kind (a title that is a list, form
// fields that are text) gives what can be read of it, and says what could not;
// one of which nothing can be read is skipped with that, never an empty item.
TEST(BrokenImportFiles, OnePifRecordsOfTheWrongShapeGiveWhatCanBeReadAndSayWhatCouldNot)
{
    const auto login = [](const QByteArray &json) -> QByteArray {
        return R"({"typeName":"webforms.WebForm",)" + json + "}\n" + sep;
    };
    // A well-formed password part, for cases where only something else in the record is wrong.
    const QByteArray password = R"("secureContents":{"fields":[{"designation":"password","value":"pw"}]})";
    // Five parts of the wrong kind in one record: the date, the notes, a section that is a number,
    // a section whose fields are text, and a field entry that is text. The good card number comes
    // after all of them, so it is found only if reading goes on past each bad part.
    const QByteArray card = R"({"typeName":"wallet.financial.CreditCard","title":"Card","createdAt":[1],)"
                            R"("secureContents":{"notesPlain":{"a":1},"sections":[3,{"fields":"x"},)"
                            R"({"fields":["y",{"n":"ccnum","t":"number","v":"4111"}]}]}})";
    const struct
    {
        const char *name;
        QByteArray file;
        int items;
        // A record counts as skipped when nothing in it could be read, and as incomplete when an
        // item was still made from it. The case with nothing readable therefore has one skipped
        // record and no incomplete one, beside its good first record.
        int skipped;
        int incomplete;
        const char *says; // in the reasons, skipped ones first, joined with "; "
        // Left null where there is no field to check; the loop then leaves out the last
        // comparison.
        const char *field = nullptr; // a field of the first item that is still read ("title" for its title)
        const char *value = nullptr;
    } cases[] = {
        { "a title that is a list", login(R"("title":["Bank"],)" + password), 1, 0, 1,
            "on line 1, “title” is a list where text belongs", "password", "pw" },
        { "form fields that are text", login(R"("title":"Bank","secureContents":{"fields":"pw"})"), 1, 0, 1,
            "on line 1, “fields” is text where a list belongs", "title", "Bank" },
        { "nothing that can be read",
            login(R"("title":"Good",)" + password) + login(R"("title":["Bank"],"secureContents":{"fields":"pw"})"),
            1, 1, 0,
            "the record on line 3 holds nothing that could be read: “title” is a list where text belongs and "
            "“fields” is text where a list belongs" },
        { "contents that are a list", login(R"("title":"Bank","secureContents":[1,2])"), 1, 0, 1,
            "on line 1, “secureContents” is a list where an object belongs", "title", "Bank" },
        { "entries that are not objects",
            login(R"("title":"Bank","location":"https://bank.example",)"
                  R"("secureContents":{"fields":[7,{"designation":"username","value":"anna"}],"URLs":"x"})"),
            1, 0, 1,
            "on line 1, an entry of “fields” is a number where an object belongs and “URLs” is text where a list "
            "belongs",
            "username", "anna" },
        { "a password that is an object",
            login(R"("title":"Bank","secureContents":{"fields":[{"designation":"password","value":{"p":1}}]})"), 1,
            0, 1, "on line 1, “value” is an object where text belongs", "title", "Bank" },
        { "sections of the wrong kinds", card + "\n" + sep, 1, 0, 1,
            "on line 1, “createdAt” is a list where a date belongs and “notesPlain” is an object where text "
            "belongs and an entry of “sections” is a number where an object belongs and “fields” is text where a "
            "list belongs and an entry of “fields” in “sections” is text where an object belongs",
            "cardNumber", "4111" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VHError error;
        const std::optional<VHImportResult> result = VH1PasswordImporter().mapData(c.file, &error);
        ASSERT_TRUE(result) << error.toString().toStdString();
        // ASSERT, since first() below needs an item to be there.
        ASSERT_EQ(result->items.size(), c.items);
        EXPECT_EQ(result->skippedRecords, c.skipped);
        EXPECT_EQ(result->incompleteRecords, c.incomplete);
        // Skipped reasons come first, matching the order that the expected texts assume.
        const QString reasons = (result->skipReasons + result->incompleteReasons).join(u"; "_s);
        // The whole text must match, unlike the search for a part in the test above, so an extra
        // or repeated reason fails too. Both sides are UTF-8.
        EXPECT_EQ(reasons.toStdString(), c.says);
        if (c.field) {
            const VHItemPtr item = result->items.first().item;
            // The title is read through title() and other names through field(). qstrcmp compares
            // the characters; == would compare the two pointers.
            const QString read
                = qstrcmp(c.field, "title") == 0 ? item->title() : item->field(QString::fromUtf8(c.field)).toString();
            EXPECT_EQ(read, QString::fromUtf8(c.value));
        }
    }
}

// Through the store, as the window and kelva-bench run it: the refusal leaves
// the store as it was, and a partial import saves what it read and hands the
// reasons on.
TEST(BrokenImportFiles, ImportingThroughTheStoreKeepsTheReasons)
{
    ExchangeStore store(u"broken-import"_s);
    // Taken before the first import, as the count that a refused file must leave unchanged.
    const qsizetype before = store.recordCount();
    const QString folder = freshExchangeFolder(u"broken-import-files"_s);
    // Returns the path for use as an argument to importFile. The QFile is destroyed when the
    // lambda returns, which closes it, so the bytes are on disk before the importer opens the
    // file.
    const auto write = [&folder](const QString &name, const QByteArray &bytes) {
        QFile file(folder + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };

    VHError error;
    VHLastPassImporter lastPass;
    EXPECT_FALSE(lastPass.importFile(store.db(), write(u"cut.csv"_s, "url,username,pass"), &error));
    EXPECT_TRUE(error.description.contains(u"not a LastPass export"_s)) << error.description.toStdString();
    // Checked before the second import, which does add to the store.
    EXPECT_EQ(store.recordCount(), before);

    // Cleared so that a message printed below cannot be left over from the refused file.
    error = {};
    VH1PasswordImporter onePassword;
    const auto outcome = onePassword.importFile(
        store.db(), write(u"cut.1pif"_s, webForm("a") + sep + R"({"typeName":"webforms.WebForm","ti)"), &error);
    ASSERT_TRUE(outcome) << error.toString().toStdString();
    EXPECT_EQ(outcome->imported, 1);
    EXPECT_EQ(outcome->skipped, 1);
    // Compared as a list, so there must be exactly one reason, handed on unchanged from the
    // mapping step.
    EXPECT_EQ(outcome->skipReasons, QStringList { u"the file ends inside the record on line 3"_s });
}

// A Kelva export cut short (a download or copy that stopped) or damaged at its
// end loses the zip's directory; it is still called an export, one that is
// incomplete, while other files keep "not a Kelva export" with zip's reason.
TEST(BrokenImportFiles, AKelvaExportCutShortOrDamagedSaysSoAndOtherFilesAreNoExport)
{
    ExchangeStore source(u"cut-export-source"_s);
    const VHItemPtr logins = source.folder(VHFolderTypeWebLogins);
    source.addItem(logins, u"Bank"_s, VHItemTypeWebLogin);
    // The album is saved first because the attachment added below needs it as its parent.
    const VHItemPtr album
        = source.addItem(source.folder(VHFolderTypePictures), u"Holiday"_s, VHItemTypeImages);
    // Bytes that do not compress, so that the archives are as large as their contents.
    QRandomGenerator random(38);
    // Left uninitialized because the loop fills every byte. The generator has a fixed seed, so
    // each run gets the same photo.
    QByteArray photo(200000, Qt::Uninitialized);
    for (char &byte : photo)
        byte = char(random.generate());
    source.addAttachment(album, u"photo.jpg"_s, photo);
    const QString folder = freshExchangeFolder(u"cut-export"_s);
    const QString whole = folder + u"/good.klvexp"_s;
    VHError error;
    ASSERT_TRUE(VHKelvaExporter(source.db()).exportArchive(whole, &error)) << error.toString().toStdString();
    const QByteArray good = readFile(whole);
    // left() returns the whole array when asked for more than there is, so a smaller export would
    // make the 8000-byte case an undamaged file.
    ASSERT_GT(good.size(), 8000);
    // A copy of its own: writing to it leaves the good bytes untouched for the other cases.
    QByteArray endDamaged = good;
    // A zip ends with a record of at least 22 bytes that says where its directory is. Without an
    // archive comment, overwriting the last 40 bytes destroys that record while the length stays
    // the same.
    for (qsizetype i = endDamaged.size() - 40; i < endDamaged.size(); ++i)
        endDamaged[i] = char(0xA5);
    const QString other = folder + u"/other.zip"_s;
    // An archive that is valid but not a Kelva export, large enough that its first 300 bytes end
    // inside its only entry.
    ASSERT_TRUE(writeZip(other, { { u"readme.txt"_s, photo.left(20000) } }));

    const QString incomplete = u"This Kelva export is incomplete or damaged."_s;
    // The files fall into two groups. Those made from the good export must be called incomplete,
    // even when just 120 bytes are left. The others must be called no export, although the cut zip
    // and the bare header also start with a zip's first four bytes, so that signature alone must
    // not decide.
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString says;
    } cases[] = {
        { "cut after 8000 bytes", good.left(8000), incomplete },
        { "cut inside its first entry", good.left(120), incomplete },
        { "cut before its last bytes", good.left(good.size() - 10), incomplete },
        { "its directory overwritten", endDamaged, incomplete },
        { "another zip cut short", readFile(other).left(300),
            u"The file is not a Kelva export (Not a zip archive)."_s },
        { "text", "url,username,password\n", u"The file is not a Kelva export (Not a zip archive)."_s },
        { "only a zip header", "PK\x03\x04", u"The file is not a Kelva export (Not a zip archive)."_s },
    };
    ExchangeStore target(u"cut-export-target"_s);
    // Taken once for all cases, so a record added by any of them shows up in the check at the end
    // of its round.
    const qsizetype before = target.recordCount();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + u"/cut.klvexp"_s;
        QFile file(path);
        // The same path serves every case, and truncating it keeps the tail of a longer earlier
        // file from following a shorter one.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        // The QFile lives until the end of the round, so it has to be closed here for the importer
        // to see all the bytes.
        file.close();
        error = {};
        EXPECT_FALSE(VHKelvaImporter().importFile(target.db(), path, &error));
        EXPECT_EQ(error.code, VHExchangeError::Unreadable);
        // Both groups share the error code above, so only the exact description tells an
        // incomplete export from a file that is none.
        EXPECT_EQ(error.description, c.says);
        EXPECT_EQ(target.recordCount(), before);
    }
}
