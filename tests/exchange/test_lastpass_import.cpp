#include "VHClock.h"
#include "VHItemDescriptor.h"
#include "VHLastPassImporter.h"
#include "VHLastPassNoteKind.h"
#include "VHTypes.h"
#include "VHUtils.h"

#include "TestEnvironment.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Readable failure output for JSON values.
void PrintTo(const QJsonObject &object, std::ostream *out)
{
    *out << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}
void PrintTo(const QJsonArray &array, std::ostream *out)
{
    *out << QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}
void PrintTo(const QJsonValue &value, std::ostream *out)
{
    *out << QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact).toStdString();
}

namespace {

constexpr qint64 importTime = 800000000;
// Every import in these tests stamps its items at importTime.
const VHManualClock importClock((importTime + VHReferenceDateOffset) * 1000);

double day(int year, int month, int dayOfMonth)
{
    const QDateTime midnight(QDate(year, month, dayOfMonth), QTime(0, 0), QTimeZone::utc());
    return double(midnight.toSecsSinceEpoch() - 978307200);
}

// Expected JSON is written as text; a string "@YYYY-MM-DD" stands for that date
// as seconds since 2001.
QJsonValue withDates(const QJsonValue &value)
{
    if (value.isString() && value.toString().startsWith(u'@')) {
        const QDate date = QDate::fromString(value.toString().mid(1), Qt::ISODate);
        return day(date.year(), date.month(), date.day());
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            *it = withDates(*it);
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = withDates(*it);
        return array;
    }
    return value;
}

QJsonValue expected(const char *json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &parseError);
    EXPECT_EQ(parseError.error, QJsonParseError::NoError) << json;
    return withDates(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
}

// Custom fields without their random keys, after checking that every key is a
// fresh canonical UUID.
QJsonArray customFieldsWithoutKeys(const VHItem &item)
{
    QJsonArray result;
    for (const QJsonValue &value : item.data().value(u"customFields"_s).toArray()) {
        QJsonObject entry = value.toObject();
        EXPECT_TRUE(VHUtils::isCanonicalUUID(entry.value(u"key"_s).toString()));
        EXPECT_EQ(entry.size(), 4);
        entry.remove(u"key"_s);
        result.append(entry);
    }
    return result;
}

// Everything of an imported item but its random identifiers.
QJsonObject comparable(const VHImportedItem &imported)
{
    const VHItem &item = *imported.item;
    return {
        { u"folderType"_s, imported.folderType },
        { u"type"_s, item.type() },
        { u"title"_s, item.title() },
        { u"created"_s, item.dateCreated() },
        { u"modified"_s, item.dateModified() },
        { u"favorited"_s, item.dateFavorited() },
        { u"trashed"_s, item.dateTrashed() },
        { u"fields"_s, item.fields() },
        { u"customFields"_s, customFieldsWithoutKeys(item) },
        { u"hasCustomFields"_s, item.data().contains(u"customFields"_s) },
        { u"dataKeys"_s, QJsonArray::fromStringList(item.data().keys()) },
    };
}

VHLastPassImporter importer()
{
    return VHLastPassImporter();
}

QByteArray fixture()
{
    QFile file(TestEnvironment::dataFile(u"exchange/lastpass.csv"_s));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

VHImportResult mapFixture(const QByteArray &bytes)
{
    VHError error;
    const std::optional<VHImportResult> result = importer().mapData(bytes, &error);
    EXPECT_TRUE(result.has_value()) << error.toString().toStdString();
    return result.value_or(VHImportResult {});
}

TEST(LastPassImport, FixtureGivesTheSameItemsWithLFAndCRLFAndABom)
{
    const QByteArray lf = fixture();
    ASSERT_FALSE(lf.contains('\r'));
    QByteArray crlf = lf;
    crlf.replace("\n", "\r\n");

    const VHImportResult fromLF = mapFixture(lf);
    EXPECT_EQ(fromLF.items.size(), 13);
    EXPECT_EQ(fromLF.skippedRecords, 1);
    EXPECT_EQ(fromLF.unknownRecords, 0);
    const QByteArray bomCrlf = QByteArray("\xEF\xBB\xBF") + crlf;
    for (const QByteArray &other : { crlf, bomCrlf }) {
        const VHImportResult result = mapFixture(other);
        EXPECT_EQ(result.skippedRecords, fromLF.skippedRecords);
        ASSERT_EQ(result.items.size(), fromLF.items.size());
        for (qsizetype i = 0; i < result.items.size(); ++i)
            EXPECT_EQ(comparable(result.items.at(i)), comparable(fromLF.items.at(i))) << "item " << i;
    }
}

TEST(LastPassImport, FixtureRowsBecomeTheirItems)
{
    const VHImportResult result = mapFixture(fixture());
    ASSERT_EQ(result.items.size(), 13);
    QSet<QString> uuids;
    for (const VHImportedItem &imported : result.items) {
        EXPECT_TRUE(VHUtils::isCanonicalUUID(imported.item->uuid()));
        uuids.insert(imported.item->uuid());
        EXPECT_EQ(imported.item->dateCreated(), importTime);
        EXPECT_EQ(imported.item->dateModified(), importTime);
    }
    EXPECT_EQ(uuids.size(), 13);

    const auto check = [&](int index, const char *json) {
        SCOPED_TRACE(index);
        QJsonObject want = expected(json).toObject();
        QJsonObject got = comparable(result.items.at(index));
        for (const QString &key : got.keys()) {
            if (!want.contains(key))
                got.remove(key);
        }
        EXPECT_EQ(got, want) << QJsonDocument(got).toJson().toStdString();
    };

    check(0, R"({"folderType": 1, "type": 1001, "title": "Example Mail", "favorited": 800000000,
        "fields": {"autoLogin": true, "url": "https://mail.example.com", "username": "alice@example.com",
                   "password": "p,ss\"word"},
        "customFields": [{"type": 30, "label": "TOTP", "value": "JBSWY3DPEHPK3PXP"}]})");
    check(1, R"({"title": "Shop", "favorited": 0, "hasCustomFields": false,
        "fields": {"autoLogin": true, "url": "https://shop.example.org/login", "username": "bob",
                   "password": "hunter2", "note": "Security question: first pet\nAnswer: Rex"}})");
    check(2, R"({"title": "https://bank.example.net", "type": 1001})");
    check(3, R"({"title": "Quoted, \"Name\"", "fields": {"autoLogin": true,
        "url": "https://quoted.example.com/?a=1,2", "username": "dave", "password": ""}})");
    check(4, R"({"folderType": 3, "type": 3001, "title": "Visa Backup", "favorited": 800000000,
        "fields": {"name": "Alice Example", "type": "MasterCard", "cardNumber": "5555444433331111",
                   "cardSecurityCode": "123", "expiryDate": "@2027-01-01",
                   "note": "Backup card\nKeep in the drawer: top"},
        "customFields": [{"type": 20, "label": "Language", "value": "en-US"}]})");
    check(5, R"({"folderType": 3, "type": 3002, "title": "Bank Account",
        "fields": {"bankName": "Example Bank", "routingNumber": "021000021", "accountNumber": "123456789",
                   "swiftCode": "EXAMDEFF", "IBANNumber": "DE89370400440532013000",
                   "address": "1 Main Street\nSpringfield", "phoneNumber": "555-0100", "note": ""},
        "customFields": [{"type": 20, "label": "Account Type", "value": "Checking"},
                         {"type": 31, "label": "Pin", "value": "4321"}]})");
    check(6, R"({"folderType": 2, "type": 2030, "title": "Prod Server",
        "fields": {"serverAddress": "db.example.com:2222", "username": "root", "password": "toor",
                   "note": "Maintenance window 10:30-11:00"},
        "customFields": [{"type": 20, "label": "Language", "value": "en-US"},
                         {"type": 70, "label": "Date", "value": "@2021-03-03"}]})");
    check(7, R"({"folderType": 2, "type": 2030, "title": "Deploy key",
        "fields": {"serverAddress": "git.example.com", "note": ""},
        "customFields": [{"type": 20, "label": "Language", "value": "en-US"},
                         {"type": 20, "label": "Bit Strength", "value": "2048"},
                         {"type": 20, "label": "Format", "value": "RSA"},
                         {"type": 30, "label": "Passphrase", "value": "correct horse"},
                         {"type": 30, "label": "Private Key", "value": "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,0123456789ABCDEF\n\nMIIEowIBAAKCAQEA\n-----END RSA PRIVATE KEY-----"},
                         {"type": 20, "label": "Public Key", "value": "ssh-rsa AAAAB3Nza user@host"}]})");
    check(8, R"({"folderType": 4, "type": 5001, "title": "Home address", "hasCustomFields": false,
        "fields": {"note": "NoteType:Address\nLanguage:en-US\nFirst Name:Alice\nAddress 1:1 Main Street\nCity / Town:Springfield"}})");
    check(9, R"({"folderType": 4, "type": 5001, "title": "Groceries",
        "fields": {"note": "Shopping list\nmilk, eggs"}})");
    check(10, R"({"folderType": 4, "type": 5001, "title": "Not structured", "favorited": 800000000,
        "fields": {"note": "Door code: 1234 NoteType: none"}})");
    check(11, R"({"title": "Ünïcode", "fields": {"autoLogin": true, "url": "https://example.com/ünïcødé",
        "username": "zoë", "password": "pässwörd"}})");
    check(12, R"({"folderType": 9, "type": 7001, "title": "Example Editor", "hasCustomFields": false,
        "fields": {"softwareName": "Example Editor", "softwareLicense": "ABCD-EFGH",
                   "softwarePublisher": "Example Corp", "purchaseDate": "@2020-02-29", "note": ""}})");
}

TEST(LastPassImport, ColumnsAreTakenByHeaderNamesOrByPosition)
{
    const struct
    {
        const char *name;
        QByteArray csv;
        int items;
        int skipped;
        const char *firstFields; // of the first item
    } cases[] = {
        { "seven named columns",
            "url,username,password,extra,name,grouping,fav\nhttps://a.example,u,p,x,A,,1\n", 1, 0,
            R"({"autoLogin": true, "url": "https://a.example", "username": "u", "password": "p", "note": "x"})" },
        { "eight named columns with totp",
            "url,username,password,totp,extra,name,grouping,fav\n"
            "https://a.example,u,p,,x,A,,1\nhttps://b.example,u,p,x\n",
            1, 1,
            R"({"autoLogin": true, "url": "https://a.example", "username": "u", "password": "p", "note": "x"})" },
        { "named columns in another order",
            "fav,name,url,password,username,extra,grouping\n1,A,https://a.example,p,u,,\n", 1, 0,
            R"({"autoLogin": true, "url": "https://a.example", "username": "u", "password": "p"})" },
        { "no header: seven columns by position",
            "https://a.example,u,p,,A,G,0\nhttps://b.example,u,p,,B,G,0,x\n", 1, 1,
            R"({"autoLogin": true, "url": "https://a.example", "username": "u", "password": "p"})" },
        { "a repeated header is passed over",
            "url,username,password,extra,name,grouping,fav\n"
            "https://a.example,u,p,,A,,0\nurl,username,password,extra,name,grouping,fav\n",
            1, 0, R"({"autoLogin": true, "url": "https://a.example", "username": "u", "password": "p"})" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const VHImportResult result = mapFixture(c.csv);
        EXPECT_EQ(result.items.size(), c.items);
        EXPECT_EQ(result.skippedRecords, c.skipped);
        if (c.firstFields && !result.items.isEmpty()) {
            EXPECT_EQ(result.items.first().item->fields(), expected(c.firstFields).toObject());
            EXPECT_EQ(result.items.first().item->title(), u"A"_s);
        }
    }
}

// Files that cannot be read at all fail whole; what is cut short or of
// another width is the broken-files table's.
TEST(LastPassImport, UnreadableFilesFailWhole)
{
    VHError error;
    EXPECT_FALSE(importer()
                     .mapData("url,username,password,extra,name,grouping,fav\n\xFF\xFE,u,p,,A,,0\n", &error)
                     .has_value());
    EXPECT_EQ(error.code, VHLastPassCsv::InvalidUtf8);

    error = {};
    EXPECT_FALSE(importer().mapFile(TestEnvironment::root() + u"/missing.csv"_s, &error).has_value());
    EXPECT_EQ(error.code, ENOENT);
}

// One note of every kind, checked against the catalogue: every field it fills
// is a row of its item type.
TEST(LastPassImport, EveryNoteKindFillsItsCatalogueRows)
{
    const struct
    {
        const char *note;
        const char *name;
        const char *item; // folderType, type, title, fields, customFields
    } cases[] = {
        { "NoteType:Bank Account\nBank Name: Example Bank\nAccount Type:Savings\nRouting Number:021000021\n"
          "Account Number:\nSWIFT Code:EXAMDEFF\nIBAN Number:DE89\nPin:1234\nBranch Address:1 Main St: Suite "
          "5\n"
          "Branch Phone:555\nbank name:lost in any case\nNotes:n",
            "", R"({"folderType": 3, "type": 3002, "title": "Bank Account",
            "fields": {"bankName": " Example Bank", "routingNumber": "021000021", "swiftCode": "EXAMDEFF",
                       "IBANNumber": "DE89", "address": "1 Main St: Suite 5", "phoneNumber": "555", "note": "n"},
            "customFields": [{"type": 20, "label": "Account Type", "value": "Savings"},
                             {"type": 31, "label": "Pin", "value": "1234"}]})" },
        { "NoteType:Credit Card\nType:Diners\nNumber:4111\nSecurity Code:999\nName on Card:A B\n"
          "Start Date:Junk date\nExpiration Date:June,2030\nIssuer:Bank",
            "Card", R"({"folderType": 3, "type": 3001, "title": "Card",
            "fields": {"cardNumber": "4111", "cardSecurityCode": "999", "name": "A B",
                       "expiryDate": "@2030-06-01", "note": ""},
            "customFields": [{"type": 20, "label": "Type", "value": "Diners"},
                             {"type": 20, "label": "Start Date", "value": "Junk date"},
                             {"type": 20, "label": "Issuer", "value": "Bank"}]})" },
        { "NoteType:Database\nType:postgresql\nHostname:db\nPort:5432\nDatabase:main\nUsername:u\nPassword:"
          "p\n"
          "SID:orcl\nAlias:prod db\nExtra:dropped\nNotes:n",
            "", R"({"folderType": 2, "type": 2050, "title": "Database Account",
            "fields": {"type": "PostgreSQL", "serverAddress": "db", "portNumber": "5432", "database": "main",
                       "username": "u", "password": "p", "note": "n"},
            "customFields": [{"type": 20, "label": "SID", "value": "orcl"},
                             {"type": 20, "label": "Alias", "value": "prod db"}]})" },
        { "NoteType:Driver's License\nNumber:D1\nExpiration Date:May,5,2030\nLicense Class:B\nName:A B\n"
          "Address:1 Main St\nFlat 2\nCity / Town:Town\nState:ST\nZIP / Postal Code:12345\nCountry:DE\n"
          "Date of Birth:January,2,1980\nSex:F\nHeight:180",
            "", R"({"folderType": 3, "type": 3003, "title": "Driver's License",
            "fields": {"driversLicenseNumber": "D1", "expiryDate": "@2030-05-05", "driversLicenseClass": "B",
                       "name": "A B", "state": "ST", "country": "DE", "birthdate": "@1980-01-02",
                       "height": "180", "note": ""},
            "customFields": [{"type": 120, "label": "Address", "value": "1 Main St\nFlat 2"},
                             {"type": 120, "label": "City / Town", "value": "Town"},
                             {"type": 20, "label": "Zip / Postal Code", "value": "12345"},
                             {"type": 20, "label": "Sex", "value": "F"}]})" },
        { "NoteType:Email Account\nType:pop3\nUsername:u\nPassword:p\nServer:pop.example\nPort:995\n"
          "SMTP Server:smtp.example\nSMTP Port:465\nSSL:dropped",
            "Mail", R"({"folderType": 2, "type": 2020, "title": "Mail",
            "fields": {"type": "POP3", "username": "u", "password": "p", "serverAddress": "pop.example",
                       "portNumber": "995", "smtpAddress": "smtp.example", "smtpPort": "465", "note": ""}})" },
        { "NoteType:Health Insurance\nCompany:Ins\nMember Name:A B\nMember ID:M1\nGroup ID:G1", "",
            R"({"folderType": 3, "type": 7012, "title": "Health Insurance",
            "fields": {"name": "A B", "note": ""},
            "customFields": [{"type": 20, "label": "Company", "value": "Ins"},
                             {"type": 20, "label": "Member ID", "value": "M1"},
                             {"type": 20, "label": "Group ID", "value": "G1"}]})" },
        { "NoteType:Instant Messenger\nType:yahoo! messenger\nUsername:u\nPassword:p\nServer:im", "",
            R"({"folderType": 2, "type": 2320, "title": "Instant Messenger",
            "fields": {"type": "Yahoo! Messenger", "username": "u", "password": "p", "note": ""},
            "customFields": [{"type": 20, "label": "Server", "value": "im"}]})" },
        { "NoteType:Insurance\nCompany:Ins\nPolicy Type:home\nPolicy Number:P1\nExpiration:March,1,2031\n"
          "Agent Name:Ann\nAgent Phone:555\nURL:https://ins.example",
            "", R"({"folderType": 3, "type": 3004, "title": "Insurance",
            "fields": {"organization": "Ins", "membershipNumber": "P1", "expiryDate": "@2031-03-01",
                       "phoneNumber": "555", "url": "https://ins.example", "note": ""},
            "customFields": [{"type": 20, "label": "Policy Type", "value": "home"},
                             {"type": 20, "label": "Agent Name", "value": "Ann"}]})" },
        { "NoteType:Membership\nOrganization:Club\nMembership Number:42\nMember Name:A B\n"
          "Start Date:January,2020\nExpiration Date:December,31,2030\nWebsite:https://club.example\n"
          "Telephone:555\nPassword:p",
            "", R"({"folderType": 3, "type": 3004, "title": "Membership",
            "fields": {"organization": "Club", "membershipNumber": "42", "name": "A B",
                       "validFrom": "@2020-01-01", "expiryDate": "@2030-12-31", "url": "https://club.example",
                       "phoneNumber": "555", "password": "p", "note": ""}})" },
        { "NoteType:Passport\nType:P\nName:A B\nCountry:DE\nNumber:C01\nSex:FEMALE\nNationality:German\n"
          "Issuing Authority:City\nDate of Birth:January,2,1980\nIssued Date:June,1,2020\n"
          "Expiration Date:June,1,2030\nplace of BIRTH:Bonn",
            "", R"({"folderType": 3, "type": 3005, "title": "Passport",
            "fields": {"name": "A B", "country": "DE", "passportNumber": "C01", "sex": "Female",
                       "nationality": "German", "authority": "City", "birthdate": "@1980-01-02",
                       "dateIssue": "@2020-06-01", "expiryDate": "@2030-06-01", "note": ""},
            "customFields": [{"type": 20, "label": "Type", "value": "P"},
                             {"type": 20, "label": "Place Of Birth", "value": "Bonn"}]})" },
        { "NoteType:Server\nHostname:h\nUsername:u\nPassword:p\nDate:not a date", "",
            R"({"folderType": 2, "type": 2030, "title": "Server Account",
            "fields": {"serverAddress": "h", "username": "u", "password": "p", "note": ""},
            "customFields": [{"type": 20, "label": "Date", "value": "not a date"}]})" },
        { "NoteType:Social Security\nName:A B\nNumber:123-45-6789", "",
            R"({"folderType": 3, "type": 7012, "title": "Social Security Number",
            "fields": {"name": "A B", "number": "123-45-6789", "note": ""}})" },
        { "NoteType:Software License\nLicense Key:K\nLicensee:A B\nVersion:2\nPublisher:Pub\n"
          "Support Email:help@example.com\nWebsite:https://example.com\nPrice:10\nPurchase "
          "Date:March,3,2021\n"
          "Order Number:7",
            "", R"({"folderType": 9, "type": 7001, "title": "Software License",
            "fields": {"softwareLicense": "K", "softwarePublisher": "Pub", "supportEmail": "help@example.com",
                       "supportWebsite": "https://example.com", "purchaseDate": "@2021-03-03", "note": ""},
            "customFields": [{"type": 20, "label": "Licensee", "value": "A B"},
                             {"type": 20, "label": "Version", "value": "2"},
                             {"type": 20, "label": "Price", "value": "10"},
                             {"type": 20, "label": "Order Number", "value": "7"}]})" },
        { "NoteType:SSH Key\nBit Strength:4096\nHostname:h", "",
            R"({"folderType": 2, "type": 2030, "title": "Server Account",
            "fields": {"serverAddress": "h", "note": ""},
            "customFields": [{"type": 20, "label": "Bit Strength", "value": "4096"}]})" },
        { "NoteType:Wi-Fi Password\nSSID:home\nPassword:p\nConnection Type:WPA2\nFIPS Mode:off", "",
            R"({"folderType": 2, "type": 2001, "title": "Wi-Fi Password",
            "fields": {"password": "p", "note": ""},
            "customFields": [{"type": 20, "label": "SSID", "value": "home"},
                             {"type": 20, "label": "Connection Type", "value": "WPA2"},
                             {"type": 20, "label": "FIPS Mode", "value": "off"}]})" },
    };
    EXPECT_EQ(std::size(cases), VHLastPassNoteKind::all().size());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.note);
        const VHLastPassImporter::Row row { VHLastPassImporter::secureNoteURL(), {}, {}, {},
            QString::fromUtf8(c.note), QString::fromUtf8(c.name), {}, u"0"_s };
        const VHImportedItem imported = VHLastPassImporter::mapRow(row, importTime);
        QJsonObject got = comparable(imported);
        const QJsonObject want = expected(c.item).toObject();
        for (const QString &key : { u"folderType"_s, u"type"_s, u"title"_s, u"fields"_s }) {
            EXPECT_EQ(got.value(key), want.value(key)) << key.toStdString();
        }
        EXPECT_EQ(got.value(u"customFields"_s).toArray(), want.value(u"customFields"_s).toArray());
        EXPECT_EQ(got.value(u"hasCustomFields"_s).toBool(), want.contains(u"customFields"_s));

        const VHItemDescriptor *descriptor = VHItemDescriptor::itemDescriptorForType(imported.item->type());
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(descriptor->folderType(), imported.folderType);
        const QJsonObject fields = imported.item->fields();
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            if (it.key() == u"note")
                continue;
            const VHRowDescriptor *rowDescriptor = descriptor->rowForKey(it.key());
            ASSERT_NE(rowDescriptor, nullptr) << it.key().toStdString();
            const bool isDate = rowDescriptor->type() == VHRowTypeDate || rowDescriptor->type() == VHRowTypeMonthYear;
            EXPECT_EQ(it.value().isDouble(), isDate) << it.key().toStdString();
            EXPECT_EQ(it.value().isString(), !isDate) << it.key().toStdString();
            if (rowDescriptor->type() == VHRowTypePopUp) {
                EXPECT_TRUE(rowDescriptor->options().contains(it.value().toString())) << it.key().toStdString();
            }
        }
    }
}

TEST(LastPassImport, NoteLinesKeepMultiLineValuesAndNotesWhole)
{
    const struct
    {
        const char *name;
        const char *note;
        const char *fields;
        const char *customFields;
    } cases[] = {
        { "a colon in a value stays", "NoteType:Server\nHostname:h:22\nWhen:10:30",
            R"({"serverAddress": "h:22", "note": ""})",
            R"([{"type": 20, "label": "When", "value": "10:30"}])" },
        { "colon-less lines continue the value above", "NoteType:Server\nHostname:h\nsecond\n\nthird",
            R"({"serverAddress": "h\nsecond\n\nthird", "note": ""})", "[]" },
        { "a key with its value on the next lines", "NoteType:Server\nComment:\nline one\nline two",
            R"({"note": ""})", R"([{"type": 20, "label": "Comment", "value": "line one\nline two"}])" },
        { "lines before any key open the note", "NoteType:Server\nloose\nHostname:h\nNotes:text",
            R"({"serverAddress": "h", "note": "loose\ntext"})", "[]" },
        { "from Notes on every line is note text",
            "NoteType:Bank Account\nNotes:first\nsecond: with colon\n\nlast:",
            R"({"note": "first\nsecond: with colon\n\nlast:"})", "[]" },
        { "an empty Notes line starts the note with the next line", "NoteType:Server\nNotes:\nbody",
            R"({"note": "body"})", "[]" },
        { "lines under a converted value go to the note", "NoteType:Passport\nSex:male\nextra line",
            R"({"sex": "Male", "note": "extra line"})", "[]" },
        { "lines under a dropped key go to the note", "NoteType:Database\nUnknown:x\ncontinued",
            R"({"note": "continued"})", "[]" },
        { "a key that repeats: last field wins, entries add up",
            "NoteType:Server\nHostname:a\nHostname:b\nTag:1\nTag:2", R"({"serverAddress": "b", "note": ""})",
            R"([{"type": 20, "label": "Tag", "value": "1"}, {"type": 20, "label": "Tag", "value": "2"}])" },
        { "an empty date is nothing to keep", "NoteType:Credit Card\nStart Date:,\nExpiration Date: , ",
            R"({"note": ""})", "[]" },
        { "an unreadable date is kept as text", "NoteType:Passport\nExpiration Date:sometime",
            R"({"note": ""})", R"([{"type": 20, "label": "Expiration Date", "value": "sometime"}])" },
        { "a card type matching none keeps its text", "NoteType:Credit Card\nType:MAESTRO\nType:Diners",
            R"({"type": "MasterCard Maestro", "note": ""})",
            R"([{"type": 20, "label": "Type", "value": "Diners"}])" },
        { "a database type matching none stores Other", "NoteType:Database\nType:Cassandra",
            R"({"type": "Other", "note": ""})", R"([{"type": 20, "label": "Type", "value": "Cassandra"}])" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const VHLastPassImporter::Row row { VHLastPassImporter::secureNoteURL(), {}, {}, {},
            QString::fromUtf8(c.note), u"N"_s, {}, u"0"_s };
        const VHImportedItem imported = VHLastPassImporter::mapRow(row, importTime);
        EXPECT_EQ(imported.item->fields(), expected(c.fields).toObject());
        EXPECT_EQ(customFieldsWithoutKeys(*imported.item), expected(c.customFields).toArray());
    }
}

} // namespace
