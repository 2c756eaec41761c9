/*
 * Checks the item catalogue against a JSON fixture and against codes written out in the tests. The
 * fixture comparison walks both lists in step, so order matters as much as content. The other
 * tests cover the named constants, lookup by type code, the types offered in a folder, and the row
 * lookups that find a key or a subtitle value. Small helpers turn JSON and descriptor lists into
 * plain lists that can be compared in one expectation.
 */
#include "TestEnvironment.h"
#include "VHItemDescriptor.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <utility>

using namespace Qt::StringLiterals;

// Readable failure messages for texts.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// catalogue.json is extracted mechanically from the catalogue tables by
// make_golden.py beside it; the hand-written catalogue must match it exactly.
QJsonObject golden()
{
    QFile file(TestEnvironment::dataFile(u"catalogue/catalogue.json"_s));
    // EXPECT rather than ASSERT, because a gtest ASSERT can't be used in a function that returns a
    // value. After a failed open the result is an empty object, and the size checks in the tests
    // then fail too.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "missing fixture";
    return QJsonDocument::fromJson(file.readAll()).object();
}

QStringList strings(const QJsonValue &array)
{
    // A value that is missing or is no array gives an empty list, so a row without options
    // compares equal to an empty option list.
    QStringList out;
    for (const QJsonValue &v : array.toArray())
        out.append(v.toString());
    return out;
}

// Keeps the order of the descriptors, so comparing the result also checks the order.
QList<qint64> codes(const QList<const VHItemDescriptor *> &descriptors)
{
    QList<qint64> out;
    for (const VHItemDescriptor *d : descriptors)
        out.append(d->type());
    return out;
}

// The # operator takes the name as it is spelled, so the name looked up in the fixture and the
// code compared with it come from the same token.
#define NAMED(constant) std::pair<QString, qint64>(QStringLiteral(#constant), constant)

} // namespace

TEST(Catalogue, MatchesTheGoldenTablesFieldByField)
{
    const QJsonArray types = golden().value("itemTypes"_L1).toArray();
    const auto &descriptors = VHItemDescriptor::itemDescriptors();
    // The fixed count keeps a fixture that lost entries from passing together with a catalogue
    // that lost the same ones. Being an ASSERT, the size check also protects the indexed access in
    // the loop below.
    ASSERT_EQ(types.size(), 20);
    ASSERT_EQ(descriptors.size(), types.size());

    // Adds up the rows over all types for the fixed total at the end, which catches rows lost from
    // both sides at once.
    qsizetype rowCount = 0;
    for (qsizetype i = 0; i < types.size(); ++i) {
        const QJsonObject expected = types.at(i).toObject();
        const VHItemDescriptor *d = descriptors.at(i);
        SCOPED_TRACE(expected.value("name"_L1).toString().toStdString());
        EXPECT_EQ(d->type(), expected.value("type"_L1).toInteger());
        EXPECT_EQ(d->folderType(), expected.value("folderType"_L1).toInteger());
        EXPECT_EQ(d->label(), expected.value("label"_L1).toString());
        EXPECT_EQ(d->imageName(), expected.value("image"_L1).toString());

        const QJsonArray rows = expected.value("rows"_L1).toArray();
        // Must stop the test on a mismatch: the inner loop indexes the descriptor's rows with the
        // fixture's count.
        ASSERT_EQ(d->rows().size(), rows.size());
        rowCount += rows.size();
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const QJsonObject want = rows.at(r).toObject();
            const VHRowDescriptor &row = d->rows().at(r);
            SCOPED_TRACE(want.value("key"_L1).toString().toStdString());
            EXPECT_EQ(row.key(), want.value("key"_L1).toString());
            EXPECT_EQ(row.type(), want.value("type"_L1).toInteger());
            EXPECT_EQ(row.label(), want.value("label"_L1).toString());
            EXPECT_EQ(row.shortLabel(), want.value("shortLabel"_L1).toString());
            EXPECT_EQ(row.options(), strings(want.value("options"_L1)));
            EXPECT_EQ(row.optionLabels(), row.options()); // no translator installed
            EXPECT_EQ(row.localizedOptions(), want.value("localizedOptions"_L1).toBool());
            EXPECT_EQ(row.visibility(), want.value("visibility"_L1).toBool());
            EXPECT_EQ(row.titleRewriter(), want.value("titleRewriter"_L1).toBool());
            EXPECT_EQ(row.info(), want.value("info"_L1).toBool());
        }
    }
    EXPECT_EQ(rowCount, 136);
}

TEST(Catalogue, TypeConstantsCarryTheCodesOfTheTables)
{
    const QJsonObject fixture = golden();
    // Equal sizes plus every one of our names being present means that the two sets of names are
    // the same, as long as our list repeats none. A constant missing on either side therefore
    // fails, not just a wrong code.
    const auto check = [](const QJsonObject &expected, const QList<std::pair<QString, qint64>> &ours) {
        EXPECT_EQ(ours.size(), expected.size());
        for (const auto &[name, code] : ours) {
            EXPECT_TRUE(expected.contains(name)) << name.toStdString();
            // The default of -1 keeps a missing or non-integer code from reading as 0.
            EXPECT_EQ(expected.value(name).toInteger(-1), code) << name.toStdString();
        }
    };
    // The fixture keeps item types as an array of objects, while row and folder types are already
    // maps from name to code. This brings the first into the same shape. Two entries with one name
    // would merge here and show up as a size mismatch.
    QJsonObject itemTypes;
    for (const QJsonValue &t : fixture.value("itemTypes"_L1).toArray())
        itemTypes.insert(t["name"_L1].toString(), t["type"_L1]);

    check(itemTypes, {NAMED(VHItemTypeWebLogin), NAMED(VHItemTypeCreditCard), NAMED(VHItemTypeBankAccount),
                      NAMED(VHItemTypeDriversLicense), NAMED(VHItemTypeGenericMembership),
                      NAMED(VHItemTypePassport), NAMED(VHItemTypeSocialSecurityNumber),
                      NAMED(VHItemTypeGenericAccount), NAMED(VHItemTypeEmailAccount),
                      NAMED(VHItemTypeInstantMessenger), NAMED(VHItemTypeServerAccount),
                      NAMED(VHItemTypeDatabaseAccount), NAMED(VHItemTypeIdentity), NAMED(VHItemTypeSoftwareLicense),
                      NAMED(VHItemTypeVehicle), NAMED(VHItemTypeAccessCode), NAMED(VHItemTypeGenericSerialNumber),
                      NAMED(VHItemTypeNote), NAMED(VHItemTypeImages), NAMED(VHItemTypeFolder)});
    check(fixture.value("rowTypes"_L1).toObject(),
          {NAMED(VHRowTypeText), NAMED(VHRowTypeNumber), NAMED(VHRowTypeConcealed), NAMED(VHRowTypeCode),
           NAMED(VHRowTypePassword), NAMED(VHRowTypePopUp), NAMED(VHRowTypeCheckbox), NAMED(VHRowTypeDate),
           NAMED(VHRowTypeMonthYear), NAMED(VHRowTypeURL), NAMED(VHRowTypePhone), NAMED(VHRowTypeEmail),
           NAMED(VHRowTypeAddress), NAMED(VHRowTypeNote), NAMED(VHRowTypeGroupHeader),
           NAMED(VHRowTypeAutoLoginLink), NAMED(VHRowTypeSpacer)});
    check(fixture.value("folderTypes"_L1).toObject(),
          {NAMED(VHFolderTypeWebLogins), NAMED(VHFolderTypeAccounts), NAMED(VHFolderTypeWallet),
           NAMED(VHFolderTypeNotes), NAMED(VHFolderTypePictures), NAMED(VHFolderTypeDocuments),
           NAMED(VHFolderTypeOther), NAMED(VHFolderTypeTrash), NAMED(VHFolderTypeFavorites),
           NAMED(VHFolderTypeSearchResults)});
}

TEST(Catalogue, LooksUpTypesAndGivesNullForUnknownCodes)
{
    const auto &all = VHItemDescriptor::itemDescriptors();
    // Compares addresses: repeated calls must hand out the same list, not an equal copy.
    EXPECT_EQ(&VHItemDescriptor::itemDescriptors(), &all);
    // The lookup must return the very object in the list. Two entries sharing a code would fail
    // here, since one code can lead to just one of them.
    for (const VHItemDescriptor *d : all)
        EXPECT_EQ(VHItemDescriptor::itemDescriptorForType(d->type()), d);

    const VHItemDescriptor *note = VHItemDescriptor::itemDescriptorForType(VHItemTypeNote);
    ASSERT_NE(note, nullptr);
    ASSERT_EQ(note->rows().size(), 1);
    EXPECT_EQ(note->rows().first().key(), u"note"_s);
    EXPECT_EQ(note->rows().first().type(), VHRowTypeNote);

    // 1000 and 1002 sit on either side of the valid code 1001, so a lookup that settled for the
    // nearest entry would fail. The two qint64 extremes cover the ends of the argument's range.
    for (qint64 unknown : {qint64(0), qint64(1), qint64(501), qint64(1000), qint64(1002), qint64(-1),
                           std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()})
        EXPECT_EQ(VHItemDescriptor::itemDescriptorForType(unknown), nullptr) << unknown;
}

TEST(Catalogue, OffersTheTypesOfEachFolderInCatalogueOrder)
{
    // 18 of the 20 types; 5001 and 8001 are left out. The order is that of the catalogue, not
    // numeric: 7012 follows 3005, and 2320 comes before 2030.
    const QList<qint64> allButNotesAndImages = {1001, 3001, 3002, 3003, 3004, 3005, 7012, 2001, 2020,
                                                2320, 2030, 2050, 4001, 7001, 7002, 7011, 7010, 9001};
    // A type may be offered in more than one folder: 9001 appears under both Documents and Other.
    // Trash, Favorites and SearchResults offer nothing, and neither do codes that are no folder
    // type, among them an item type code.
    const QList<std::pair<qint64, QList<qint64>>> cases = {
        {VHFolderTypeWebLogins, {1001}},
        {VHFolderTypeAccounts, {2001, 2020, 2320, 2030, 2050}},
        {VHFolderTypeWallet, {3001, 3002, 3003, 3004, 3005, 7012}},
        {VHFolderTypeNotes, {5001}},
        {VHFolderTypePictures, {8001}},
        {VHFolderTypeDocuments, {9001}},
        {VHFolderTypeOther, allButNotesAndImages},
        {VHFolderTypeTrash, {}},
        {VHFolderTypeFavorites, {}},
        {VHFolderTypeSearchResults, {}},
        {0, {}},
        {6, {}},
        {VHItemTypeWebLogin, {}},
        {-9, {}},
    };
    for (const auto &[folderType, expected] : cases)
        EXPECT_EQ(codes(VHItemDescriptor::itemDescriptorsForFolderType(folderType)), expected) << folderType;
}

TEST(Catalogue, FindsRowsByKeyAndTheInfoValueForListSubtitles)
{
    const VHItemDescriptor *login = VHItemDescriptor::itemDescriptorForType(VHItemTypeWebLogin);
    ASSERT_NE(login, nullptr);
    ASSERT_NE(login->rowForKey(u"url"_s), nullptr);
    EXPECT_TRUE(login->rowForKey(u"url"_s)->titleRewriter());
    // Keys are matched with their case, and a null key finds no row.
    EXPECT_EQ(login->rowForKey(u"URL"_s), nullptr);
    EXPECT_EQ(login->rowForKey(QString()), nullptr);

    const VHItemDescriptor *mail = VHItemDescriptor::itemDescriptorForType(VHItemTypeEmailAccount);
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(login->infoValue({{"username"_L1, "ann"_L1}, {"note"_L1, "n"_L1}}), QJsonValue("ann"_L1));
    EXPECT_EQ(mail->infoValue({{"username"_L1, ""_L1}}), QJsonValue(""_L1)); // an empty text is a value
    // A JSON null counts as no value, unlike the empty text above.
    EXPECT_TRUE(login->infoValue({{"username"_L1, QJsonValue::Null}}).isUndefined());
    // The password row does not supply the subtitle, so a login that has nothing else gives
    // undefined rather than its secret.
    EXPECT_TRUE(login->infoValue({{"password"_L1, "secret"_L1}}).isUndefined());
    EXPECT_TRUE(login->infoValue({}).isUndefined());

    const VHItemDescriptor *card = VHItemDescriptor::itemDescriptorForType(VHItemTypeCreditCard);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->infoValue({{"name"_L1, "Ann"_L1}}).isUndefined()); // a type without info rows
}
