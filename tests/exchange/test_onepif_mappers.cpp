#include "OnePifTestSupport.h"
#include "TestEnvironment.h"
#include "VH1PasswordImporter.h"
#include "VH1PifMapperTables.h"
#include "VHItem.h"
#include "VHItemDescriptor.h"
#include "VHTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using OnePif::entries;
using OnePif::Entry;
using OnePif::mapRecord;
using OnePif::reference;

namespace {

QJsonValue text(const char *s)
{
    return QString::fromUtf8(s);
}

// The item's "fields" as they should be, given as JSON text.
void expectFields(const VHImportedItem &imported, const char *json)
{
    const QJsonObject expected = OnePif::record(json);
    const QJsonObject actual = imported.item->fields();
    EXPECT_EQ(actual, expected) << "actual: "
                                << QJsonDocument(actual).toJson(QJsonDocument::Compact).toStdString();
}

void expectType(const VHImportedItem &imported, qint64 itemType, qint64 folderType)
{
    EXPECT_EQ(imported.item->type(), itemType);
    EXPECT_EQ(imported.folderType, folderType);
}

bool hasCustomFields(const VHImportedItem &imported)
{
    return imported.item->data().contains(QLatin1String("customFields"));
}

} // namespace

// --- Common rules -------------------------------------------------------------

TEST(OnePifMappers, BasePropertiesOfEveryItem)
{
    const VHImportedItem imported = mapRecord(R"({"typeName":"securenotes.SecureNote","title":"Codes",
        "createdAt":1514764800,"updatedAt":1514764800.9,"openContents":{"faveIndex":0},
        "secureContents":{"notesPlain":"one\ntwo"}})");
    expectType(imported, VHItemTypeNote, VHFolderTypeNotes);
    EXPECT_EQ(imported.item->title(), QStringLiteral("Codes"));
    EXPECT_EQ(imported.item->dateCreated(), qint64(reference(2018, 1, 1)));
    EXPECT_EQ(imported.item->dateModified(), qint64(reference(2018, 1, 1)));
    EXPECT_EQ(imported.item->dateFavorited(), qint64(OnePif::testNow));
    EXPECT_EQ(imported.item->dateTrashed(), 0);
    EXPECT_EQ(imported.item->dateLastUsed(), 0);
    EXPECT_EQ(imported.item->sortIndex(), 0);
    expectFields(imported, R"({"note":"one\ntwo"})");
    EXPECT_FALSE(hasCustomFields(imported));
}

TEST(OnePifMappers, MissingBasePropertiesStayUnset)
{
    const VHImportedItem imported = mapRecord(
        R"({"typeName":"securenotes.SecureNote","createdAt":"never","secureContents":{"notesPlain":"\n"}})");
    EXPECT_TRUE(imported.item->title().isNull());
    EXPECT_EQ(imported.item->dateCreated(), 0);
    EXPECT_EQ(imported.item->dateModified(), 0);
    EXPECT_EQ(imported.item->dateFavorited(), 0);
    expectFields(imported, R"({"note":""})");
    EXPECT_EQ(imported.item->data().keys(), QStringList { QStringLiteral("fields") });
}

// --- Web login ----------------------------------------------------------------

TEST(OnePifMappers, WebForm)
{
    const VHImportedItem imported = mapRecord(R"({"typeName":"webforms.WebForm","title":"Mail",
        "location":"https://a.example",
        "secureContents":{
          "fields":[{"designation":"username","name":"user","value":"ann"},
                    {"designation":"password","type":"P","name":"pass","value":"secret"},
                    {"type":"C","name":"remember"},
                    {"designation":"username","type":"T","name":"user2","value":42},
                    {"designation":"password","type":"X","name":"pin","value":"1234"}],
          "URLs":[{"label":"Work","url":"https://b.example"},{"url":"https://a.example"},
                  {"url":"https://c.example"},{"label":"","url":"https://d.example"}],
          "sections":[{"fields":[{"k":"concealed","n":"x","t":"recovery code","v":"RC-1"},
                                 {"k":"string","t":"hint","v":"blue"},
                                 {"k":"string","t":"no value"}]}]}})");
    expectType(imported, VHItemTypeWebLogin, VHFolderTypeWebLogins);
    expectFields(
        imported, R"({"autoLogin":true,"username":"ann","password":"secret","url":"https://a.example"})");

    const QJsonArray formFields = imported.item->data().value(QLatin1String("formFields")).toArray();
    const QJsonArray expectedForm = QJsonDocument::fromJson(R"([
        {"type":"text","name":"user","value":"ann","username":"yes"},
        {"type":"password","name":"pass","value":"secret","password":"yes"},
        {"type":"checkbox","name":"remember","value":""},
        {"type":"text","name":"user2","value":42},
        {"type":"text","name":"pin","value":"1234"}])")
                                        .array();
    EXPECT_EQ(formFields, expectedForm);

    const QList<Entry> expectedEntries {
        { VHRowTypeURL, QStringLiteral("Work"), text("https://b.example") },
        { VHRowTypeURL, QStringLiteral("URL"), text("https://c.example") },
        { VHRowTypeURL, QStringLiteral(""), text("https://d.example") },
        { VHRowTypeConcealed, QStringLiteral("recovery code"), text("RC-1") },
        { VHRowTypeText, QStringLiteral("hint"), text("blue") },
    };
    EXPECT_EQ(entries(imported), expectedEntries);

    const QJsonObject history = imported.item->data().value(QLatin1String("passwordHistory")).toObject();
    EXPECT_EQ(history,
        QJsonObject({ { QStringLiteral("password"),
            QJsonArray { QJsonObject { { QStringLiteral("value"), QStringLiteral("secret") },
                { QStringLiteral("timestamp"), OnePif::testNow } } } } }));
}

TEST(OnePifMappers, StandAlonePassword)
{
    const VHImportedItem imported = mapRecord(
        R"({"typeName":"passwords.Password","title":"PIN","secureContents":{"password":"p1","URLs":[{"url":"https://a.example"},{"url":"https://b.example"}]}})");
    expectType(imported, VHItemTypeWebLogin, VHFolderTypeWebLogins);
    expectFields(imported, R"({"autoLogin":true,"password":"p1","url":"https://a.example"})");
    EXPECT_EQ(imported.item->data().value(QLatin1String("formFields")).toArray(), QJsonArray());
    EXPECT_EQ(entries(imported),
        QList<Entry>({ { VHRowTypeURL, QStringLiteral("URL"), text("https://b.example") } }));

    // A password form field wins over the record's password; no password at all
    // still starts the history, with the empty text.
    const VHImportedItem both = mapRecord(R"({"typeName":"passwords.Password",
        "secureContents":{"password":"plain","fields":[{"designation":"password","value":"form"}]}})");
    EXPECT_EQ(both.item->field(QStringLiteral("password")), text("form"));
    const VHImportedItem none = mapRecord(R"({"typeName":"passwords.Password"})");
    expectFields(none, R"({"autoLogin":true})");
    const QJsonArray history = none.item->data()
                                   .value(QLatin1String("passwordHistory"))
                                   .toObject()
                                   .value(QLatin1String("password"))
                                   .toArray();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].toObject().value(QLatin1String("value")), text(""));
    EXPECT_FALSE(hasCustomFields(none));
}

// --- Credit card --------------------------------------------------------------

TEST(OnePifMappers, CreditCardSections)
{
    const VHImportedItem imported = mapRecord(R"({"typeName":"wallet.financial.CreditCard","title":"Card",
        "secureContents":{"ccnum":"ignored","expiry_mm":1,"sections":[{"fields":[
          {"k":"string","n":"cardholder","t":"cardholder name","v":"Ann Lee"},
          {"k":"cctype","n":"type","t":"type","v":"laser"},
          {"k":"string","n":"ccnum","t":"number","v":"4111"},
          {"k":"concealed","n":"cvv","t":"cvv","v":"123"},
          {"k":"concealed","n":"pin","t":"pin","v":"9999"},
          {"k":"monthYear","n":"expiry","t":"expiry","v":202705},
          {"k":"monthYear","n":"validFrom","t":"valid from","v":201803},
          {"k":"string","n":"bank","t":"bank","v":"First"},
          {"k":"string","n":"website","t":"web","v":"https://bank.example"},
          {"k":"phone","n":"phoneLocal","t":"local","v":"555-1"},
          {"k":"phone","n":"phoneLocal","t":"local","v":"555-2"},
          {"k":"phone","n":"phoneTollFree","t":"toll free","v":"800-1"},
          {"k":"string","n":"creditLimit","t":"credit limit","v":"5000"},
          {"k":"concealed","n":"cashLimit","t":"cash limit","v":"500"}]}]}})");
    expectType(imported, VHItemTypeCreditCard, VHFolderTypeWallet);
    QJsonObject expected = OnePif::record(R"({"name":"Ann Lee","type":"Laser","cardNumber":"4111",
        "cardSecurityCode":"123","pin":"9999","bankName":"First","url":"https://bank.example","phoneNumber":"555-1"})");
    expected.insert(QStringLiteral("expiryDate"), reference(2027, 5, 1));
    EXPECT_EQ(imported.item->fields(), expected);
    const QList<Entry> expectedEntries {
        { VHRowTypePhone, QStringLiteral("Phone (local)"), text("555-2") },
        { VHRowTypePhone, QStringLiteral("Phone (toll free)"), text("800-1") },
        { VHRowTypeText, QStringLiteral("Credit Limit"), text("5000") },
        { VHRowTypeConcealed, QStringLiteral("Cash Limit"), text("500") },
        { VHRowTypeDate, QStringLiteral("Valid from"), reference(2018, 3, 1) },
    };
    EXPECT_EQ(entries(imported), expectedEntries);
}

TEST(OnePifMappers, CreditCardFlat)
{
    const VHImportedItem imported = mapRecord(R"({"typeName":"wallet.financial.CreditCard","title":"Card",
        "secureContents":{"cardholder":"Ann","type":"unionpay","ccnum":"6200","cvv":"1","pin":"2","bank":"B",
          "website":"https://b.example","phoneIntl":"+1","phoneLocal":"555","phoneTollFree":"800",
          "issuenumber":"3","interest":"9%","creditLimit":"100","cashLimit":"10",
          "expiry_yy":2019,"expiry_mm":5,"validFrom_yy":"2015","validFrom_mm":"07","unknownKey":"x"}})");
    QJsonObject expected = OnePif::record(R"({"name":"Ann","type":"China UnionPay","cardNumber":"6200",
        "cardSecurityCode":"1","pin":"2","bankName":"B","url":"https://b.example"})");
    expected.insert(QStringLiteral("expiryDate"), reference(2019, 5, 1));
    EXPECT_EQ(imported.item->fields(), expected);
    const QList<Entry> expectedEntries {
        { VHRowTypePhone, QStringLiteral("Phone (International)"), text("+1") },
        { VHRowTypePhone, QStringLiteral("Phone (Local)"), text("555") },
        { VHRowTypeText, QStringLiteral("Issue Number"), text("3") },
        { VHRowTypeText, QStringLiteral("Interest"), text("9%") },
        { VHRowTypeText, QStringLiteral("Credit Limit"), text("100") },
        { VHRowTypePhone, QStringLiteral("Phone (Toll Free)"), text("800") },
        { VHRowTypeText, QStringLiteral("Cash Limit"), text("10") },
        { VHRowTypeDate, QStringLiteral("Valid from"), reference(2015, 7, 1) },
    };
    EXPECT_EQ(entries(imported), expectedEntries);
}

TEST(OnePifMappers, CardTypesOutsideTheCatalogueAreKept)
{
    const std::tuple<const char *, QJsonValue, QList<Entry>> cases[] = {
        { R"({"typeName":"wallet.financial.CreditCard","secureContents":{"sections":[{"fields":[{"n":"type","t":"type","v":"diners"}]}]}})",
            QJsonValue(QJsonValue::Undefined),
            { { VHRowTypeText, QStringLiteral("Type"), text("diners") } } },
        { R"({"typeName":"wallet.financial.CreditCard","secureContents":{"sections":[{"fields":[{"n":"type","t":"type","v":"VISA"}]}]}})",
            QJsonValue(QJsonValue::Undefined), { { VHRowTypeText, QStringLiteral("Type"), text("VISA") } } },
        { R"({"typeName":"wallet.financial.CreditCard","secureContents":{"type":"laser"}})", text("Laser"),
            {} },
        { R"({"typeName":"wallet.financial.CreditCard","secureContents":{"type":"mc"}})", text("MasterCard"),
            {} },
    };
    for (const auto &[json, type, expectedEntries] : cases) {
        const VHImportedItem imported = mapRecord(json);
        EXPECT_EQ(imported.item->field(QStringLiteral("type")), type) << json;
        EXPECT_EQ(entries(imported), expectedEntries) << json;
    }
}

TEST(OnePifMappers, CardDatesThatDoNotConvertStayUnset)
{
    const VHImportedItem sections = mapRecord(R"({"typeName":"wallet.financial.CreditCard","secureContents":{
        "sections":[{"fields":[{"n":"expiry","t":"expiry","v":20275},{"n":"validFrom","t":"from","v":"201313"}]}]}})");
    EXPECT_FALSE(sections.item->fields().contains(QLatin1String("expiryDate")));
    EXPECT_FALSE(hasCustomFields(sections));

    const VHImportedItem flat = mapRecord(
        R"({"typeName":"wallet.financial.CreditCard","secureContents":{"expiry_mm":5,"validFrom_yy":2019,"validFrom_mm":"xx"}})");
    EXPECT_FALSE(flat.item->fields().contains(QLatin1String("expiryDate")));
    EXPECT_FALSE(hasCustomFields(flat));
}

// --- Secure note and identity -------------------------------------------------

TEST(OnePifMappers, IdentitySections)
{
    const VHImportedItem imported = mapRecord(R"({"typeName":"identities.Identity","title":"Me",
        "secureContents":{"firstname":"Flat","sections":[{"fields":[
          {"k":"string","n":"firstname","t":"first name","v":"Ann"},
          {"k":"string","n":"initial","t":"initial","v":"Q"},
          {"k":"string","n":"lastname","t":"last name","v":"Lee"},
          {"k":"menu","n":"sex","t":"sex","v":"Male"},
          {"k":"date","n":"birthdate","t":"birth date","v":315532800},
          {"k":"address","n":"address","t":"address","v":{"street":"1 Main St","country":"us","state":"IL"}},
          {"k":"string","n":"occupation","t":"job","v":"Pilot"},
          {"k":"string","n":"company","t":"company","v":"Air"},
          {"k":"phone","n":"homephone","t":"home","v":"1"},
          {"k":"phone","n":"cellphone","t":"cell","v":"2"},
          {"k":"phone","n":"busphone","t":"business","v":"3"},
          {"k":"string","n":"email","t":"email","v":"ann@example.com"},
          {"k":"URL","n":"website","t":"site","v":"https://ann.example"},
          {"k":"concealed","n":"pin","t":"account PIN","v":"12"},
          {"k":"string","n":"skype","t":"skype name","v":"ann.lee"},
          {"n":"nokind","t":"dropped","v":"x"}]}]}})");
    expectType(imported, VHItemTypeIdentity, VHFolderTypeOther);
    QJsonObject expected = OnePif::record(R"({"name":"Q Ann Lee","sex":"Male","city":"","zip":"",
        "address":"1 Main St","country":"United States","occupation":"Pilot","company":"Air","homePhone":"1",
        "mobilePhone":"2","businessPhone":"3","email":"ann@example.com","url":"https://ann.example"})");
    expected.insert(QStringLiteral("birthdate"), reference(1980, 1, 1));
    EXPECT_EQ(imported.item->fields(), expected);
    const QList<Entry> expectedEntries {
        { VHRowTypeConcealed, QStringLiteral("Account Pin"), text("12") },
        { VHRowTypeText, QStringLiteral("Skype Name"), text("ann.lee") },
    };
    EXPECT_EQ(entries(imported), expectedEntries);
}

TEST(OnePifMappers, IdentityFlat)
{
    const VHImportedItem imported = mapRecord(R"({"typeName":"identities.Identity","secureContents":{
        "firstname":"Ann","lastname":"Lee","sex":"FEMALE","birthdate_yy":1980,"birthdate_mm":7,"birthdate_dd":"14",
        "company":"Air","country":"de","state":"BE","homephone_local":"1","cellphone_local":"2","busphone_local":"3",
        "website":"https://ann.example","email":"ann@example.com","address1":"1 Main St","address2":"Apt 4",
        "zip":"10115","city":"Berlin","occupation":"Pilot","reminderq":"pet?","remindera":"cat","skype":"s",
        "icq":"i","yahoo":"y","jobtitle":"Captain","username":"annl","forumsig":"-- A","msn":"m",
        "defphone_local":"4","department":"Ops","aim":"a","twitter":"ignored"}})");
    QJsonObject expected
        = OnePif::record(R"({"name":"Ann Lee","sex":"Female","company":"Air","country":"Germany",
        "state":"BE","homePhone":"1","mobilePhone":"2","businessPhone":"3","url":"https://ann.example",
        "email":"ann@example.com","address":"1 Main St Apt 4","zip":"10115","city":"Berlin","occupation":"Pilot"})");
    expected.insert(QStringLiteral("birthdate"), reference(1980, 7, 14));
    EXPECT_EQ(imported.item->fields(), expected);
    const QList<Entry> expectedEntries {
        { VHRowTypeText, QStringLiteral("Reminder Question"), text("pet?") },
        { VHRowTypeText, QStringLiteral("Skype"), text("s") },
        { VHRowTypeText, QStringLiteral("ICQ"), text("i") },
        { VHRowTypeText, QStringLiteral("Yahoo"), text("y") },
        { VHRowTypeText, QStringLiteral("Job Title"), text("Captain") },
        { VHRowTypeText, QStringLiteral("Reminder Answer"), text("cat") },
        { VHRowTypeText, QStringLiteral("Username"), text("annl") },
        { VHRowTypeText, QStringLiteral("Forum Signature"), text("-- A") },
        { VHRowTypeText, QStringLiteral("MSN"), text("m") },
        { VHRowTypeText, QStringLiteral("Default Phone"), text("4") },
        { VHRowTypeText, QStringLiteral("Department"), text("Ops") },
        { VHRowTypeText, QStringLiteral("AOL/AIM"), text("a") },
    };
    EXPECT_EQ(entries(imported), expectedEntries);
}

TEST(OnePifMappers, IdentityNameAndSexEdges)
{
    const std::tuple<const char *, QJsonValue, QJsonValue> cases[] = {
        { R"({"typeName":"identities.Identity","secureContents":{"sections":[{"fields":[{"n":"lastname","t":"l","v":"Lee"},{"n":"sex","t":"s","v":"other"}]}]}})",
            text("Lee"), QJsonValue(QJsonValue::Undefined) },
        { R"({"typeName":"identities.Identity","secureContents":{"sex":"x","birthdate_yy":1980,"birthdate_mm":7}})",
            text(""), QJsonValue(QJsonValue::Undefined) },
        { R"({"typeName":"identities.Identity"})", text(""), QJsonValue(QJsonValue::Undefined) },
    };
    for (const auto &[json, name, sex] : cases) {
        const VHImportedItem imported = mapRecord(json);
        EXPECT_EQ(imported.item->field(QStringLiteral("name")), name) << json;
        EXPECT_EQ(imported.item->field(QStringLiteral("sex")), sex) << json;
        EXPECT_FALSE(imported.item->fields().contains(QLatin1String("birthdate"))) << json;
    }
}

// --- Bank account -------------------------------------------------------------

TEST(OnePifMappers, BankAccountSections)
{
    const VHImportedItem imported = mapRecord(R"({"typeName":"wallet.financial.BankAccountUS","title":"Bank",
        "secureContents":{"sections":[{"fields":[
          {"n":"bankName","t":"bank","v":"First"},{"n":"owner","t":"owner","v":"Ann"},
          {"n":"accountType","t":"type","v":"savings"},{"n":"routingNo","t":"r","v":"021"},
          {"n":"accountNo","t":"a","v":"123"},{"n":"swift","t":"s","v":"SW"},{"n":"iban","t":"i","v":"IB"},
          {"n":"branchPhone","t":"p","v":"555"},{"n":"branchAddress","t":"ad","v":"2 Bank Rd"},
          {"k":"concealed","n":"pin","t":"Pin","v":"1234"},
          {"k":"string","n":"telephonePin","t":"telephone pin","v":"77"},
          {"k":"string","n":"nov","t":"no value"}]}]}})");
    expectType(imported, VHItemTypeBankAccount, VHFolderTypeWallet);
    expectFields(imported, R"({"bankName":"First","name":"Ann","routingNumber":"021","accountNumber":"123",
        "swiftCode":"SW","IBANNumber":"IB","phoneNumber":"555","address":"2 Bank Rd"})");
    const QList<Entry> expectedEntries {
        { VHRowTypeText, QStringLiteral("Type"), text("savings") },
        { VHRowTypeConcealed, QStringLiteral("PIN"), text("1234") },
        { VHRowTypeText, QStringLiteral("Telephone Pin"), text("77") },
    };
    EXPECT_EQ(entries(imported), expectedEntries);
}

TEST(OnePifMappers, BankAccountFlatKindCodes)
{
    const std::pair<const char *, const char *> cases[] = {
        { "checking", "Checking" },
        { "savings", "Savings" },
        { "loc", "Line of Credit" },
        { "atm", "ATM" },
        { "money_market", "Money Market" },
        { "other", "Other" },
        { "CHECKING", "CHECKING" },
        { "brokerage", "brokerage" },
    };
    for (const auto &[code, value] : cases) {
        const QByteArray json
            = R"({"typeName":"wallet.financial.BankAccountUS","secureContents":{"telephonePin":"9","accountType":")"
            + QByteArray(code) + R"("}})";
        const VHImportedItem imported = mapRecord(json.constData());
        expectFields(imported, R"({"telebankPassword":"9"})");
        EXPECT_EQ(entries(imported), QList<Entry>({ { VHRowTypeText, QStringLiteral("Type"), text(value) } }))
            << code;
    }
}

// --- Database and membership --------------------------------------------------

TEST(OnePifMappers, DatabaseSections)
{
    const VHImportedItem imported = mapRecord(R"({"typeName":"wallet.computer.Database","title":"DB",
        "secureContents":{"alias":"ignored","sections":[{"fields":[
          {"n":"database_type","t":"type","v":"postgresql"},{"n":"hostname","t":"server","v":"db.example"},
          {"n":"port","t":"port","v":"5432"},{"n":"database","t":"database","v":"main"},
          {"n":"username","t":"user","v":"app"},{"k":"concealed","n":"password","t":"password","v":"pw"},
          {"n":"sid","t":"Sid","v":"ORCL"},{"n":"alias","t":"service id","v":"svc"},
          {"k":"concealed","n":"options","t":"connection OPTIONS","v":"ssl=1"}]}]}})");
    expectType(imported, VHItemTypeDatabaseAccount, VHFolderTypeAccounts);
    expectFields(imported, R"({"type":"PostgreSQL","serverAddress":"db.example","portNumber":"5432",
        "database":"main","username":"app","password":"pw"})");
    const QList<Entry> expectedEntries {
        { VHRowTypeText, QStringLiteral("SID"), text("ORCL") },
        { VHRowTypeText, QStringLiteral("Service Id"), text("svc") },
        { VHRowTypeConcealed, QStringLiteral("Connection Options"), text("ssl=1") },
    };
    EXPECT_EQ(entries(imported), expectedEntries);
}

TEST(OnePifMappers, DatabaseFlatAndKindCodes)
{
    const VHImportedItem imported = mapRecord(R"({"typeName":"wallet.computer.Database","secureContents":{
        "database_type":"other","port":3306,"password":"pw","alias":"a","hostname":"h","database":"d",
        "username":"u","sid":"s","options":"o"}})");
    expectFields(imported, R"({"type":"Other","portNumber":3306,"password":"pw","serverAddress":"h",
        "database":"d","username":"u"})");
    const QList<Entry> expectedEntries {
        { VHRowTypeText, QStringLiteral("Alias"), text("a") },
        { VHRowTypeText, QStringLiteral("SID"), text("s") },
        { VHRowTypeText, QStringLiteral("Connection Options"), text("o") },
    };
    EXPECT_EQ(entries(imported), expectedEntries);

    const std::pair<const char *, const char *> codes[] = {
        { "db2", "Other" },
        { "msaccess", "Ms Access" },
        { "mssql", "MsSQL" },
        { "mysql", "MySQL" },
        { "oracle", "Oracle" },
        { "postgresql", "PostgreSQL" },
        { "sqlite", "SQLite" },
    };
    for (const auto &[code, value] : codes) {
        const QByteArray json
            = R"({"typeName":"wallet.computer.Database","secureContents":{"database_type":")"
            + QByteArray(code) + R"("}})";
        EXPECT_EQ(mapRecord(json.constData()).item->field(QStringLiteral("type")), text(value)) << code;
    }
    const VHImportedItem unknown
        = mapRecord(R"({"typeName":"wallet.computer.Database","secureContents":{"database_type":"MySQL"}})");
    EXPECT_FALSE(unknown.item->fields().contains(QLatin1String("type")));
    EXPECT_EQ(entries(unknown), QList<Entry>({ { VHRowTypeText, QStringLiteral("Type"), text("MySQL") } }));
}

TEST(OnePifMappers, Membership)
{
    const VHImportedItem sections = mapRecord(R"({"typeName":"wallet.membership.Membership","title":"Gym",
        "secureContents":{"sections":[{"fields":[
          {"n":"org_name","t":"group","v":"Gym"},{"n":"member_name","t":"member","v":"Ann"},
          {"n":"membership_no","t":"no","v":"M-1"},{"n":"expiry_date","t":"expiry","v":202612},
          {"n":"member_since","t":"since","v":20101},{"n":"website","t":"web","v":"https://gym.example"},
          {"n":"phone","t":"phone","v":"555"},{"k":"concealed","n":"pin","t":"pin","v":"42"},
          {"k":"string","n":"extra","t":"locker number","v":"17"}]}]}})");
    expectType(sections, VHItemTypeGenericMembership, VHFolderTypeWallet);
    QJsonObject expected = OnePif::record(R"({"organization":"Gym","name":"Ann","membershipNumber":"M-1",
        "url":"https://gym.example","phoneNumber":"555","password":"42"})");
    expected.insert(QStringLiteral("expiryDate"), reference(2026, 12, 1));
    EXPECT_EQ(sections.item->fields(), expected);
    EXPECT_EQ(
        entries(sections), QList<Entry>({ { VHRowTypeText, QStringLiteral("Locker Number"), text("17") } }));

    const VHImportedItem flat = mapRecord(R"({"typeName":"wallet.membership.Membership","secureContents":{
        "phone":"555","website":"w","member_name":"Ann","membership_no":"M","org_name":"O","pin":"1",
        "member_since_yy":2010,"member_since_mm":3,"expiry_date_mm":4,"other":"x"}})");
    expected = OnePif::record(
        R"({"phoneNumber":"555","url":"w","name":"Ann","membershipNumber":"M","organization":"O","password":"1"})");
    expected.insert(QStringLiteral("validFrom"), reference(2010, 3, 1));
    EXPECT_EQ(flat.item->fields(), expected);
    EXPECT_FALSE(hasCustomFields(flat));
}

// --- Email account ------------------------------------------------------------

TEST(OnePifMappers, EmailAccountSections)
{
    const VHImportedItem imported = mapRecord(R"({"typeName":"wallet.onlineservices.Email.v2","title":"Mail",
        "secureContents":{"pop_server":"ignored","sections":[{"fields":[
          {"n":"pop_type","t":"type","v":"IMAP"},{"n":"pop_username","t":"u","v":"ann"},
          {"n":"pop_server","t":"s","v":"imap.example"},{"n":"pop_port","t":"p","v":"993"},
          {"k":"concealed","n":"pop_password","t":"pw","v":"a"},{"n":"pop_security","t":"sec","v":"ssl"},
          {"n":"pop_authentication","t":"auth","v":"kerberized_pop"},{"n":"smtp_server","t":"s","v":"smtp.example"},
          {"n":"smtp_port","t":"p","v":"587"},{"n":"smtp_username","t":"u","v":"ann"},
          {"n":"smtp_password","t":"pw","v":"b"},{"n":"smtp_security","t":"sec","v":"TLS"},
          {"n":"smtp_authentication","t":"auth","v":"kerberos_v4"},
          {"k":"concealed","n":"provider","t":"provider","v":"Example"}]}]}})");
    expectType(imported, VHItemTypeEmailAccount, VHFolderTypeAccounts);
    expectFields(
        imported, R"({"type":"Other","username":"ann","serverAddress":"imap.example","portNumber":"993",
        "password":"a","emailSecurity":"None","emailAuth":"","smtpAddress":"smtp.example","smtpPort":"587",
        "smtpUsername":"ann","smtpPassword":"b","smtpSecurity":"TLS","smtpAuth":"Kerberos"})");
    EXPECT_EQ(entries(imported),
        QList<Entry>({ { VHRowTypeText, QStringLiteral("Type"), text("IMAP") },
            { VHRowTypeConcealed, QStringLiteral("Provider"), text("Example") } }));
}

TEST(OnePifMappers, EmailAccountFlat)
{
    const VHImportedItem imported
        = mapRecord(R"({"typeName":"wallet.onlineservices.Email.v2","secureContents":{
        "pop_authentication":"md5_challenge_response","smtp_authentication":"ntlm","phone_local":"555",
        "provider":"P","smtp_password":"b","smtp_security":"SSL","pop_type":"pop3","smtp_port":25,
        "pop_security":"TLS","phone_tollfree":"800","pop_username":"u","smtp_server":"s","smtp_username":"su",
        "provider_website":"https://p.example","pop_password":"a","pop_port":110,"pop_server":"pop.example"}})");
    expectFields(imported, R"({"emailAuth":"MD5 Challenge","smtpAuth":"NTLM","smtpPassword":"b",
        "smtpSecurity":"SSL","type":"POP3","smtpPort":25,"emailSecurity":"TLS","username":"u","smtpAddress":"s",
        "smtpUsername":"su","password":"a","portNumber":110,"serverAddress":"pop.example"})");
    const QList<Entry> expectedEntries {
        { VHRowTypePhone, QStringLiteral("Phone Number (Local)"), text("555") },
        { VHRowTypeText, QStringLiteral("Provider"), text("P") },
        { VHRowTypePhone, QStringLiteral("Phone Number (Toll Free)"), text("800") },
        { VHRowTypeURL, QStringLiteral("Provider's Website"), text("https://p.example") },
    };
    EXPECT_EQ(entries(imported), expectedEntries);
}

// --- Driver's licence and passport --------------------------------------------

TEST(OnePifMappers, DriversLicense)
{
    const VHImportedItem sections = mapRecord(R"({"typeName":"wallet.government.DriversLicense","title":"DL",
        "secureContents":{"sections":[{"fields":[
          {"n":"fullname","t":"name","v":"Ann Lee"},{"n":"birthdate","t":"born","v":-315619200},
          {"n":"sex","t":"sex","v":"female"},{"n":"sex","t":"sex","v":"unknown"},{"n":"height","t":"h","v":"170"},
          {"n":"number","t":"no","v":"D1"},{"n":"class","t":"class","v":"B"},{"n":"conditions","t":"c","v":"glasses"},
          {"n":"state","t":"st","v":"IL"},{"n":"country","t":"co","v":"US"},{"n":"expiry_date","t":"exp","v":202811},
          {"n":"expiry_date","t":"exp","v":2028111},{"n":"address","t":"home address","v":"1 Main St"}]}]}})");
    expectType(sections, VHItemTypeDriversLicense, VHFolderTypeWallet);
    QJsonObject expected = OnePif::record(R"({"name":"Ann Lee","sex":"Female","height":"170",
        "driversLicenseNumber":"D1","driversLicenseClass":"B","restrictions":"glasses","state":"IL","country":"US"})");
    expected.insert(QStringLiteral("birthdate"), reference(1960, 1, 1));
    expected.insert(QStringLiteral("expiryDate"), reference(2028, 11, 1));
    EXPECT_EQ(sections.item->fields(), expected);
    EXPECT_EQ(entries(sections),
        QList<Entry>({ { VHRowTypeText, QStringLiteral("Home Address"), text("1 Main St") } }));

    const VHImportedItem flat = mapRecord(R"({"typeName":"wallet.government.DriversLicense","secureContents":{
        "birthdate_yy":1980,"birthdate_mm":7,"birthdate_dd":14,"expiry_date_yy":"2030","expiry_date_mm":"02",
        "state":"IL","sex":"male","conditions":"c","address":"1 Main St","number":"D1","height":"170",
        "fullname":"Ann","class":"B","country":"US"}})");
    expected = OnePif::record(R"({"state":"IL","sex":"Male","restrictions":"c","driversLicenseNumber":"D1",
        "height":"170","name":"Ann","driversLicenseClass":"B","country":"US"})");
    expected.insert(QStringLiteral("birthdate"), reference(1980, 7, 14));
    expected.insert(QStringLiteral("expiryDate"), reference(2030, 2, 1));
    EXPECT_EQ(flat.item->fields(), expected);
    EXPECT_EQ(
        entries(flat), QList<Entry>({ { VHRowTypeText, QStringLiteral("Address"), text("1 Main St") } }));
}

TEST(OnePifMappers, Passport)
{
    const VHImportedItem sections = mapRecord(R"({"typeName":"wallet.government.Passport","title":"PP",
        "secureContents":{"fullname":"ignored","sections":[{"fields":[
          {"n":"fullname","t":"name","v":"Ann Lee"},{"n":"birthdate","t":"born","v":315532800},
          {"n":"sex","t":"sex","v":"male"},{"n":"number","t":"no","v":"P1"},{"n":"issuing_country","t":"c","v":"US"},
          {"n":"nationality","t":"n","v":"American"},{"n":"issuing_authority","t":"a","v":"State"},
          {"n":"birthplace","t":"b","v":"Springfield"},{"n":"issue_date","t":"i","v":"1420070400"},
          {"n":"expiry_date","t":"e","v":1735689600},{"n":"type","t":"passport type","v":"P"}]}]}})");
    expectType(sections, VHItemTypePassport, VHFolderTypeWallet);
    QJsonObject expected
        = OnePif::record(R"({"name":"Ann Lee","sex":"Male","passportNumber":"P1","country":"US",
        "nationality":"American","authority":"State","placeOfBirth":"Springfield"})");
    expected.insert(QStringLiteral("birthdate"), reference(1980, 1, 1));
    expected.insert(QStringLiteral("dateIssue"), reference(2015, 1, 1));
    expected.insert(QStringLiteral("expiryDate"), reference(2025, 1, 1));
    EXPECT_EQ(sections.item->fields(), expected);
    EXPECT_EQ(
        entries(sections), QList<Entry>({ { VHRowTypeText, QStringLiteral("Passport Type"), text("P") } }));

    const VHImportedItem flat = mapRecord(R"({"typeName":"wallet.government.Passport","secureContents":{
        "number":"P1","issuing_authority":"A","issuing_country":"US","nationality":"N","type":"P","sex":"Female",
        "fullname":"Ann","birthdate_yy":"1980","birthdate_mm":"1","birthdate_dd":"1","birthplace":"ignored"}})");
    expected = OnePif::record(R"({"passportNumber":"P1","authority":"A","country":"US","nationality":"N",
        "sex":"Female","name":"Ann"})");
    expected.insert(QStringLiteral("birthdate"), reference(1980, 1, 1));
    EXPECT_EQ(flat.item->fields(), expected);
    EXPECT_EQ(entries(flat), QList<Entry>({ { VHRowTypeText, QStringLiteral("Type"), text("P") } }));
}

// --- Hunting licence, reward program, social security number ------------------

TEST(OnePifMappers, HuntingLicense)
{
    const VHImportedItem sections = mapRecord(R"({"typeName":"wallet.government.HuntingLicense","title":"H",
        "secureContents":{"game":"ignored","sections":[{"fields":[
          {"n":"name","t":"name","v":"Ann"},{"n":"expires","t":"e","v":1735689600},{"n":"valid_from","t":"v","v":1704067200},
          {"k":"string","n":"x","t":"PERMIT number","v":"7"}]}]}})");
    expectType(sections, VHItemTypeGenericMembership, VHFolderTypeWallet);
    QJsonObject expected = OnePif::record(R"({"name":"Ann"})");
    expected.insert(QStringLiteral("expiryDate"), reference(2025, 1, 1));
    expected.insert(QStringLiteral("validFrom"), reference(2024, 1, 1));
    EXPECT_EQ(sections.item->fields(), expected);
    EXPECT_EQ(
        entries(sections), QList<Entry>({ { VHRowTypeText, QStringLiteral("Permit Number"), text("7") } }));

    const VHImportedItem flat = mapRecord(R"({"typeName":"wallet.government.HuntingLicense","secureContents":{
        "name":"Ann","game":"deer","state":"IL","country":"US","quota":"2","valid_from_yy":2015,"valid_from_mm":3,
        "valid_from_dd":7,"expires_yy":2016,"expires_mm":3}})");
    expected = OnePif::record(R"({"name":"Ann"})");
    expected.insert(QStringLiteral("validFrom"), reference(2015, 3, 7));
    EXPECT_EQ(flat.item->fields(), expected);
    const QList<Entry> expectedEntries {
        { VHRowTypeText, QStringLiteral("Approved Wildlife"), text("deer") },
        { VHRowTypeText, QStringLiteral("State"), text("IL") },
        { VHRowTypeText, QStringLiteral("Country"), text("US") },
        { VHRowTypeText, QStringLiteral("Maximum Quota"), text("2") },
    };
    EXPECT_EQ(entries(flat), expectedEntries);
}

TEST(OnePifMappers, RewardProgram)
{
    const VHImportedItem sections
        = mapRecord(R"({"typeName":"wallet.membership.RewardProgram","title":"Miles",
        "secureContents":{"sections":[{"fields":[
          {"n":"member_since","t":"since","v":201204},{"n":"valid_from","t":"v","v":1704067200},
          {"n":"member_name","t":"n","v":"Ann"},{"n":"company_name","t":"c","v":"Air"},
          {"n":"membership_no","t":"no","v":"R1"},{"k":"concealed","n":"pin","t":"pin","v":"9"},
          {"n":"customer_service_phone","t":"p","v":"555"},{"n":"website","t":"w","v":"https://air.example"},
          {"k":"concealed","n":"x","t":"alliance PIN","v":"5"}]}]}})");
    expectType(sections, VHItemTypeGenericMembership, VHFolderTypeWallet);
    QJsonObject expected = OnePif::record(R"({"name":"Ann","organization":"Air","membershipNumber":"R1",
        "password":"9","phoneNumber":"555","url":"https://air.example"})");
    expected.insert(QStringLiteral("validFrom"), reference(2012, 4, 1));
    EXPECT_EQ(sections.item->fields(), expected);
    EXPECT_EQ(entries(sections),
        QList<Entry>({ { VHRowTypeConcealed, QStringLiteral("Alliance Pin"), text("5") } }));

    const VHImportedItem flat = mapRecord(R"({"typeName":"wallet.membership.RewardProgram","secureContents":{
        "company_name":"Air","website":"w","reservations_phone":"1","member_name":"Ann","customer_service_phone":"2",
        "membership_no":"R1","additional_no":"R2","pin":"9","member_since_yy":2012,"member_since_mm":4}})");
    expected = OnePif::record(R"({"organization":"Air","url":"w","name":"Ann","phoneNumber":"2",
        "membershipNumber":"R1","password":"9"})");
    expected.insert(QStringLiteral("validFrom"), reference(2012, 4, 1));
    EXPECT_EQ(flat.item->fields(), expected);
    const QList<Entry> expectedEntries {
        { VHRowTypePhone, QStringLiteral("Reservations Phone"), text("1") },
        { VHRowTypeText, QStringLiteral("Membership # (Additional)"), text("R2") },
    };
    EXPECT_EQ(entries(flat), expectedEntries);
}

TEST(OnePifMappers, SocialSecurityNumberReadsBothShapes)
{
    const VHImportedItem imported = mapRecord(R"({"typeName":"wallet.government.SsnUS","title":"SSN",
        "secureContents":{"number":"222-22-2222","sections":[{"fields":[
          {"n":"name","t":"name","v":"Ann"},{"k":"concealed","n":"number","t":"number","v":"111-11-1111"},
          {"k":"string","n":"x","t":"issued in","v":"IL"}]}]}})");
    expectType(imported, VHItemTypeSocialSecurityNumber, VHFolderTypeWallet);
    expectFields(imported, R"({"name":"Ann","number":"222-22-2222"})");
    EXPECT_EQ(
        entries(imported), QList<Entry>({ { VHRowTypeText, QStringLiteral("Issued In"), text("IL") } }));
}

// --- Servers, routers, online services ----------------------------------------

TEST(OnePifMappers, Server)
{
    const VHImportedItem sections = mapRecord(R"({"typeName":"wallet.computer.UnixServer","title":"S",
        "secureContents":{"admin_console_url":"ignored","sections":[{"fields":[
          {"n":"url","t":"url","v":"srv.example"},{"n":"username","t":"u","v":"root"},
          {"k":"concealed","n":"password","t":"p","v":"pw"},
          {"n":"admin_console_url","t":"ADMIN Console URL","v":"https://srv.example/admin"},
          {"k":"concealed","n":"admin_console_username","t":"admin console username","v":"adm"},
          {"n":"support_contact_url","t":"Support URL","v":"https://help.example"},
          {"n":"name","t":"hosting provider","v":"Host"}]}]}})");
    expectType(sections, VHItemTypeServerAccount, VHFolderTypeAccounts);
    expectFields(sections, R"({"serverAddress":"srv.example","username":"root","password":"pw"})");
    const QList<Entry> expectedSections {
        { VHRowTypeText, QStringLiteral("Admin Console URL"), text("https://srv.example/admin") },
        { VHRowTypeConcealed, QStringLiteral("Console Username"), text("adm") },
        { VHRowTypeText, QStringLiteral("Support URL"), text("https://help.example") },
        { VHRowTypeText, QStringLiteral("Hosting Provider"), text("Host") },
    };
    EXPECT_EQ(entries(sections), expectedSections);

    const VHImportedItem flat = mapRecord(R"({"typeName":"wallet.computer.UnixServer","secureContents":{
        "admin_console_url":"a","password":"pw","website":"w","support_contact_phone":"555",
        "admin_console_password":"cp","username":"root","support_contact_url":"su","admin_console_username":"cu",
        "name":"n","url":"srv.example"}})");
    expectFields(flat, R"({"password":"pw","username":"root","serverAddress":"srv.example"})");
    const QList<Entry> expectedFlat {
        { VHRowTypeURL, QStringLiteral("Admin Console URL"), text("a") },
        { VHRowTypeURL, QStringLiteral("Website"), text("w") },
        { VHRowTypePhone, QStringLiteral("Support Phone #"), text("555") },
        { VHRowTypePassword, QStringLiteral("Console Password"), text("cp") },
        { VHRowTypeURL, QStringLiteral("Support URL"), text("su") },
        { VHRowTypeText, QStringLiteral("Console Username"), text("cu") },
        { VHRowTypeText, QStringLiteral("Name"), text("n") },
    };
    EXPECT_EQ(entries(flat), expectedFlat);
}

TEST(OnePifMappers, WirelessRouter)
{
    const VHImportedItem sections = mapRecord(R"({"typeName":"wallet.computer.Router","title":"R",
        "secureContents":{"sections":[{"fields":[
          {"k":"concealed","n":"password","t":"base station password","v":"pw"},
          {"k":"concealed","n":"wireless_password","t":"Wireless Network Password","v":"wifi"},
          {"k":"concealed","n":"disk_password","t":"attached storage password","v":"disk"},
          {"k":"string","n":"network_name","t":"network name","v":"home"}]}]}})");
    expectType(sections, VHItemTypeGenericAccount, VHFolderTypeAccounts);
    expectFields(sections, R"({"password":"pw"})");
    const QList<Entry> expectedSections {
        { VHRowTypeConcealed, QStringLiteral("Network Password"), text("wifi") },
        { VHRowTypeConcealed, QStringLiteral("Storage Password"), text("disk") },
        { VHRowTypeText, QStringLiteral("Network Name"), text("home") },
    };
    EXPECT_EQ(entries(sections), expectedSections);

    const VHImportedItem flat = mapRecord(R"({"typeName":"wallet.computer.Router","secureContents":{
        "password":"pw","airport_id":"id","wireless_security":"wpa2p","server":"10.0.0.1","disk_password":"d",
        "wireless_password":"w","network_name":"home","name":"base"}})");
    expectFields(flat, R"({"password":"pw"})");
    const QList<Entry> expectedFlat {
        { VHRowTypeText, QStringLiteral("AirPort ID"), text("id") },
        { VHRowTypeText, QStringLiteral("Wireless Security"), text("WPA2 Personal") },
        { VHRowTypeText, QStringLiteral("Server / IP Address"), text("10.0.0.1") },
        { VHRowTypePassword, QStringLiteral("Storage Password"), text("d") },
        { VHRowTypePassword, QStringLiteral("Network Password"), text("w") },
        { VHRowTypeText, QStringLiteral("Network Name"), text("home") },
        { VHRowTypeText, QStringLiteral("Base Station Name"), text("base") },
    };
    EXPECT_EQ(entries(flat), expectedFlat);

    const std::pair<const char *, const char *> codes[] = {
        { "none", "None" },
        { "wep", "WEP" },
        { "wpa", "WPA" },
        { "wpa2e", "WPA2 Enterprise" },
        { "WPA2P", "WPA2P" },
        { "wpa3", "wpa3" },
    };
    for (const auto &[code, value] : codes) {
        const QByteArray json
            = R"({"typeName":"wallet.computer.Router","secureContents":{"wireless_security":")"
            + QByteArray(code) + R"("}})";
        EXPECT_EQ(entries(mapRecord(json.constData())),
            QList<Entry>({ { VHRowTypeText, QStringLiteral("Wireless Security"), text(value) } }))
            << code;
    }
}

TEST(OnePifMappers, FlatOnlyOnlineServices)
{
    struct Case
    {
        const char *json;
        qint64 itemType;
        const char *fields;
        QList<Entry> entries;
    };
    const Case cases[] = {
        { R"({"typeName":"wallet.onlineservices.AmazonS3","secureContents":{"password":"pw","path":"/b","email":"a@x",
            "access_key_id":"AK","access_key":"SK"}})",
            VHItemTypeGenericAccount, R"({"password":"pw","username":"a@x"})",
            { { VHRowTypeText, QStringLiteral("Path"), text("/b") },
                { VHRowTypeText, QStringLiteral("Access Key"), text("AK") },
                { VHRowTypePassword, QStringLiteral("Secret Key"), text("SK") } } },
        { R"({"typeName":"wallet.onlineservices.FTP","secureContents":{"username":"u","password":"pw","server":"ftp.x",
            "path":"/p","phone_local":"1","provider":"P","phone_tollfree":"2","provider_website":"w"}})",
            VHItemTypeServerAccount, R"({"username":"u","password":"pw","serverAddress":"ftp.x"})",
            { { VHRowTypeText, QStringLiteral("Path"), text("/p") },
                { VHRowTypePhone, QStringLiteral("Phone Number (Local)"), text("1") },
                { VHRowTypeText, QStringLiteral("Provider"), text("P") },
                { VHRowTypePhone, QStringLiteral("Phone Number (Toll Free)"), text("2") },
                { VHRowTypeURL, QStringLiteral("Provider's Website"), text("w") } } },
        { R"({"typeName":"wallet.onlineservices.GenericAccount","secureContents":{"username":"u","password":"pw","url":"x"}})",
            VHItemTypeGenericAccount, R"({"username":"u","password":"pw"})", {} },
        { R"({"typeName":"wallet.onlineservices.InstantMessenger","secureContents":{"username":"u","password":"pw",
            "account_type":"msn","server":"s","port":"5222"}})",
            VHItemTypeInstantMessenger, R"({"username":"u","password":"pw","type":"Other"})",
            { { VHRowTypeText, QStringLiteral("Type"), text("msn") },
                { VHRowTypeText, QStringLiteral("Server"), text("s") },
                { VHRowTypeText, QStringLiteral("Port"), text("5222") } } },
        { R"({"typeName":"wallet.onlineservices.InstantMessenger","secureContents":{"account_type":"gtalk"}})",
            VHItemTypeInstantMessenger, R"({"type":"Hangouts"})", {} },
        { R"({"typeName":"wallet.onlineservices.ISP","secureContents":{"userid":"u","password":"pw","website":"w",
            "phone_local":"1","phone_tollfree":"2","dialup_number":"3","pin":"4"}})",
            VHItemTypeGenericAccount, R"({"username":"u","password":"pw"})",
            { { VHRowTypeURL, QStringLiteral("Website"), text("w") },
                { VHRowTypePhone, QStringLiteral("Phone Number (Local)"), text("1") },
                { VHRowTypePhone, QStringLiteral("Phone Number (Toll Free)"), text("2") },
                { VHRowTypeText, QStringLiteral("Dialup Access Number"), text("3") },
                { VHRowTypeConcealed, QStringLiteral("PIN"), text("4") } } },
        { R"({"typeName":"wallet.onlineservices.DotMac","secureContents":{"email":"a@me","password":"pw",
            "activation_key":"K","member_name":"Ann","idisk_storage":"20 GB","renewal_date_yy":2010,
            "renewal_date_mm":6,"renewal_date_dd":30}})",
            VHItemTypeGenericAccount, R"({"username":"a@me","password":"pw"})",
            { { VHRowTypeText, QStringLiteral("Activation Key"), text("K") },
                { VHRowTypeText, QStringLiteral("Member Name"), text("Ann") },
                { VHRowTypeText, QStringLiteral("Available iDisk Storage"), text("20 GB") },
                { VHRowTypeDate, QStringLiteral("Renewal Date"), reference(2010, 6, 30) } } },
        { R"({"typeName":"wallet.onlineservices.iTunes","secureContents":{"username":"u","password":"pw",
            "question":"q","answer":"a","sections":[{"fields":[{"n":"x","t":"t","v":"v"}]}]}})",
            VHItemTypeGenericAccount, R"({"username":"u","password":"pw"})",
            { { VHRowTypeText, QStringLiteral("Security Question"), text("q") },
                { VHRowTypeText, QStringLiteral("Security Answer"), text("a") } } },
    };
    for (const Case &c : cases) {
        const VHImportedItem imported = mapRecord(c.json);
        expectType(imported, c.itemType, VHFolderTypeAccounts);
        expectFields(imported, c.fields);
        EXPECT_EQ(entries(imported), c.entries) << c.json;
    }
}

// --- Software licence ---------------------------------------------------------

TEST(OnePifMappers, SoftwareLicense)
{
    const VHImportedItem sections = mapRecord(R"({"typeName":"wallet.computer.License","title":"Tool",
        "secureContents":{"product_name":"ignored","sections":[{"fields":[
          {"n":"reg_code","t":"code","v":"K-1"},{"n":"reg_name","t":"n","v":"Ann"},{"n":"reg_email","t":"e","v":"a@x"},
          {"n":"publisher_name","t":"p","v":"Pub"},{"n":"publisher_website","t":"w","v":"https://pub.example"},
          {"n":"support_email","t":"s","v":"help@x"},{"n":"order_date","t":"o","v":1416441600},
          {"k":"string","n":"product_version","t":"version","v":"5"}]}]}})");
    expectType(sections, VHItemTypeSoftwareLicense, VHFolderTypeOther);
    QJsonObject expected = OnePif::record(R"({"softwareName":"Tool","softwareLicense":"K-1","name":"Ann",
        "email":"a@x","softwarePublisher":"Pub","supportWebsite":"https://pub.example","supportEmail":"help@x"})");
    expected.insert(QStringLiteral("purchaseDate"), reference(2014, 11, 20));
    EXPECT_EQ(sections.item->fields(), expected);
    EXPECT_EQ(entries(sections), QList<Entry>({ { VHRowTypeText, QStringLiteral("Version"), text("5") } }));

    const VHImportedItem flat
        = mapRecord(R"({"typeName":"wallet.computer.License","title":"Tool","secureContents":{
        "order_number":"O1","product_name":"Tool Pro","reg_name":"Ann","reg_code":"K","company":"Co","order_total":"9",
        "download_link":"d","product_version":"5","support_email":"s","publisher_website":"w","retail_price":"10",
        "reg_email":"e","publisher_name":"p","order_date_yy":2014,"order_date_mm":11,"order_date_dd":20}})");
    expected
        = OnePif::record(R"({"softwareName":"Tool Pro","name":"Ann","softwareLicense":"K","supportEmail":"s",
        "supportWebsite":"w","email":"e","softwarePublisher":"p"})");
    expected.insert(QStringLiteral("purchaseDate"), reference(2014, 11, 20));
    EXPECT_EQ(flat.item->fields(), expected);
    const QList<Entry> expectedEntries {
        { VHRowTypeText, QStringLiteral("Order Number"), text("O1") },
        { VHRowTypeText, QStringLiteral("Company"), text("Co") },
        { VHRowTypeText, QStringLiteral("Order Total"), text("9") },
        { VHRowTypeURL, QStringLiteral("Download Page"), text("d") },
        { VHRowTypeText, QStringLiteral("Product Version"), text("5") },
        { VHRowTypeText, QStringLiteral("Retail Price"), text("10") },
    };
    EXPECT_EQ(entries(flat), expectedEntries);
    EXPECT_EQ(flat.item->title(), QStringLiteral("Tool"));
}

// --- Against the catalogue ----------------------------------------------------

TEST(OnePifMappers, DispatchCoversEveryRecordType)
{
    const char *names[] = {
        "webforms.WebForm",
        "wallet.financial.CreditCard",
        "securenotes.SecureNote",
        "identities.Identity",
        "passwords.Password",
        "wallet.financial.BankAccountUS",
        "wallet.computer.Database",
        "wallet.membership.Membership",
        "wallet.onlineservices.Email.v2",
        "wallet.government.DriversLicense",
        "wallet.government.Passport",
        "wallet.government.HuntingLicense",
        "wallet.membership.RewardProgram",
        "wallet.computer.UnixServer",
        "wallet.government.SsnUS",
        "wallet.computer.License",
        "wallet.computer.Router",
        "wallet.onlineservices.AmazonS3",
        "wallet.onlineservices.FTP",
        "wallet.onlineservices.GenericAccount",
        "wallet.onlineservices.InstantMessenger",
        "wallet.onlineservices.ISP",
        "wallet.onlineservices.DotMac",
        "wallet.onlineservices.iTunes",
    };
    EXPECT_EQ(VH1PifMapperTables::specs().size(), std::size(names));
    for (const char *name : names) {
        const VH1PifMapper::Spec *spec = VH1PifMapperTables::specForTypeName(QString::fromUtf8(name));
        ASSERT_NE(spec, nullptr) << name;
        const VHItemDescriptor *descriptor = VHItemDescriptor::itemDescriptorForType(spec->itemType);
        ASSERT_NE(descriptor, nullptr) << name;
        EXPECT_EQ(spec->folderType,
            spec->itemType == VHItemTypeSoftwareLicense ? qint64(VHFolderTypeOther)
                                                        : descriptor->folderType())
            << name;
    }
    EXPECT_EQ(VH1PifMapperTables::specForTypeName(u"system.folder.Regular"), nullptr);
    EXPECT_EQ(VH1PifMapperTables::specForTypeName(u"webforms.webform"), nullptr);
}

// Every value lands under a row key of its item type, and every choice is one of
// the row's options, for every field each mapper can set.
TEST(OnePifMappers, FieldsAreCatalogueRowsAndChoicesAreOptions)
{
    VH1PasswordImporter importer;
    const std::optional<VHImportResult> sample
        = importer.mapFile(TestEnvironment::dataFile(QStringLiteral("exchange/sample.1pif")));
    ASSERT_TRUE(sample.has_value());
    QList<VHImportedItem> items = sample->items;
    // One record per mapper with every field its tables know, in both shapes.
    for (const VH1PifMapper::Spec &spec : VH1PifMapperTables::specs()) {
        QJsonObject secure;
        QJsonArray fields;
        for (const VH1PifMapper::Rule &rule : spec.flat)
            secure.insert(rule.source.toString(), QStringLiteral("1"));
        for (const VH1PifMapper::Rule &rule : spec.sections)
            fields.append(QJsonObject { { QStringLiteral("n"), rule.source.toString() },
                { QStringLiteral("t"), QStringLiteral("t") }, { QStringLiteral("v"), QStringLiteral("1") } });
        QJsonObject record { { QStringLiteral("typeName"), spec.typeName.toString() },
            { QStringLiteral("secureContents"), secure } };
        items.append(*importer.mapRecord(record));
        secure.insert(
            QStringLiteral("sections"), QJsonArray { QJsonObject { { QStringLiteral("fields"), fields } } });
        record.insert(QStringLiteral("secureContents"), secure);
        items.append(*importer.mapRecord(record));
        // And every code of every code table that fills a field.
        for (const VH1PifMapper::Rule &rule : spec.flat) {
            if (!rule.codes || rule.target != VH1PifMapper::Target::Field)
                continue;
            for (const VH1PifMapper::Code &code : rule.codes->codes) {
                const QJsonObject coded { { QStringLiteral("typeName"), spec.typeName.toString() },
                    { QStringLiteral("secureContents"),
                        QJsonObject { { rule.source.toString(), code.code.toString() } } } };
                items.append(*importer.mapRecord(coded));
                EXPECT_TRUE(items.last().item->fields().contains(rule.key.toString()))
                    << code.code.toString().toStdString();
            }
        }
    }
    for (const VHImportedItem &imported : std::as_const(items)) {
        const VHItemDescriptor *descriptor = VHItemDescriptor::itemDescriptorForType(imported.item->type());
        ASSERT_NE(descriptor, nullptr);
        const QJsonObject fields = imported.item->fields();
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            if (it.key() == u"note")
                continue;
            const VHRowDescriptor *row = descriptor->rowForKey(it.key());
            ASSERT_NE(row, nullptr) << descriptor->label().toStdString() << " has no row "
                                    << it.key().toStdString();
            if (row->type() == VHRowTypePopUp && !it.value().toString().isEmpty()) {
                EXPECT_TRUE(row->options().contains(it.value().toString()))
                    << it.key().toStdString() << " = " << it.value().toString().toStdString();
            }
            if (row->type() == VHRowTypeDate || row->type() == VHRowTypeMonthYear) {
                EXPECT_TRUE(it.value().isDouble()) << it.key().toStdString();
            }
        }
    }
}
