// The rows the detail pane builds from an item, in view and edit mode, from the
// current and the older stored layouts, and from damaged data.
#include "VHDetailRows.h"
#include "VHItem.h"
#include "VHTypes.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Text that does not parse gives an empty object instead of an error, so a typo in a case's JSON
// shows up as missing rows.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The uuid is fixed so that runs are repeatable, and no dates are set. `data` is the whole stored
// object, with "fields", "customFields" and the like at its top level, not just the field values.
VHItemPtr makeItem(qint64 type, const QJsonObject &data)
{
    VHItemPtr item = VHItem::create();
    item->setUuid(QStringLiteral("11111111-2222-3333-4444-555555555555"));
    item->setType(type);
    item->setData(data);
    return item;
}

// The keys of the rows, with the kind header (keyed by the uuid) as "KIND".
QStringList keys(const VHItem &item, const VHRowItemList &rows)
{
    // Order and duplicates are kept, so comparing the result also catches a row that is misplaced
    // or built twice.
    QStringList result;
    for (const VHRowItemPtr &row : rows)
        result.append(row->key() == item.uuid() ? QStringLiteral("KIND") : row->key());
    return result;
}

// Expected at the end of the list in each table case, in this order. They come even though
// makeItem sets no dates.
const QStringList itemInfo { QStringLiteral("itemInfoGroupHeader"), QStringLiteral("dateModified"),
    QStringLiteral("dateCreated") };

struct RowCase
{
    // Becomes part of the gtest test name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    qint64 type;
    // Raw JSON for json(). A string literal outlives the copies gtest makes of the case, so
    // keeping the bare pointer is enough.
    const char *data;
    bool editMode;
    std::vector<const char *> expected; // item info rows follow
};

QStringList names(const std::vector<const char *> &list)
{
    QStringList result;
    for (const char *name : list)
        result.append(QString::fromLatin1(name));
    return result;
}

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of RowCase.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const RowCase &c, std::ostream *os)
{
    *os << c.name;
}

class RowGeneration : public ::testing::TestWithParam<RowCase>
{
};

TEST_P(RowGeneration, ShowsTheRowsOfTheModeAndLayout)
{
    const RowCase &c = GetParam();
    const VHItemPtr item = makeItem(c.type, json(c.data));
    const VHDetailRows built = VHDetailRows::generateRowItems(*item, c.editMode);
    // An exact comparison: a row missing, added or out of order fails the case.
    // "EmptyIdentityInViewMode", for one, must give KIND, name and the three item info rows, five
    // in all.
    EXPECT_EQ(keys(*item, built.rows), names(c.expected) + itemInfo);
}

// Takes the list by value, so identityEdit itself is not changed by the two rows appended here.
std::vector<const char *> withNote(std::vector<const char *> rows)
{
    rows.push_back("noteGroupHeader");
    rows.push_back("note");
    return rows;
}

// The 18 rows an identity has in edit mode before its note. With the two from withNote and the
// three item info rows, the full list is 23 long.
const std::vector<const char *> identityEdit { "KIND", "name", "sex", "birthdate", "occupation", "company",
    "country", "state", "city", "zip", "address", "groupHeader1", "homePhone", "businessPhone", "mobilePhone",
    "email", "url", "twitter" };

// In the malformed case, 42 and the entry without a key give no row, but c1 and c2 keep theirs
// despite their odd types: a bad type does not cost the user a field. Likewise form field f stays
// without a value, and "fields" being a string leaves the catalogue rows in place.
INSTANTIATE_TEST_SUITE_P(Table, RowGeneration,
    ::testing::Values(
        // Only rows marked visible show without a value; an empty group goes with its header.
        RowCase {
            "EmptyIdentityInViewMode", VHItemTypeIdentity, R"({"fields":{}})", false, { "KIND", "name" } },
        RowCase { "ValueInALaterGroup", VHItemTypeIdentity, R"({"fields":{"email":"a@b.c"}})", false,
            { "KIND", "name", "groupHeader1", "email" } },
        // An empty string is a value; an absent key is not.
        RowCase { "EmptyStringIsShown", VHItemTypeIdentity, R"({"fields":{"city":""}})", false,
            { "KIND", "name", "city" } },
        RowCase {
            "EditModeShowsEveryRow", VHItemTypeIdentity, R"({"fields":{}})", true, withNote(identityEdit) },
        // A type the catalogue lacks: no kind header, its fields stay unseen, the rest as usual.
        RowCase { "TypeOutsideTheCatalogue", 4242,
            R"({"fields":{"x":"1","note":"n"},"customFields":[{"type":20,"key":"c1","label":"L","value":"v"}]})",
            false, { "customRowGroupHeader", "c1", "noteGroupHeader", "note" } },
        // Form fields only in edit mode, after the custom fields.
        RowCase { "FormFieldsHiddenInViewMode", VHItemTypeWebLogin,
            R"({"fields":{"url":"u"},"formFields":[{"name":"login","value":"me","username":true}]})", false,
            { "KIND", "url", "username", "password", "autoLogin" } },
        RowCase { "FormFieldsInEditMode", VHItemTypeWebLogin,
            R"({"fields":{},"customFields":[{"type":30,"key":"c1","label":"PIN"}],
                     "formFields":[{"name":"login","value":"me","username":true},{"name":"pw","value":"x","password":1}]})",
            true,
            { "KIND", "url", "username", "password", "autoLogin", "customRowGroupHeader", "c1",
                "formFieldGroupHeader", "formfield_login", "formfield_pw", "noteGroupHeader", "note" } },
        // The older layouts: fields at the top level, "customRows", "_formFields".
        RowCase { "FieldsAtTheTopLevel", VHItemTypeIdentity, R"({"email":"a@b.c","note":"hi"})", false,
            { "KIND", "name", "groupHeader1", "email", "noteGroupHeader", "note" } },
        RowCase { "OlderListNames", VHItemTypeWebLogin,
            R"({"fields":{},"customRows":[{"type":20,"key":"c1","label":"L"}],"_formFields":[{"name":"f","value":"v"}]})",
            true,
            { "KIND", "url", "username", "password", "autoLogin", "customRowGroupHeader", "c1",
                "formFieldGroupHeader", "formfield_f", "noteGroupHeader", "note" } },
        // Damaged lists: entries that are not objects or lack their key are passed over.
        RowCase { "MalformedEntriesAreSkipped", VHItemTypeWebLogin,
            R"({"fields":"junk","customFields":[42,{"label":"no key"},{"key":"c1","type":"abc"},{"key":"c2","type":10001}],
                     "formFields":["junk",{"value":"no name"},{"name":"f"}],"passwordHistory":7})",
            true,
            { "KIND", "url", "username", "password", "autoLogin", "customRowGroupHeader", "c1", "c2",
                "formFieldGroupHeader", "formfield_f", "noteGroupHeader", "note" } },
        // A secure note keeps its note in its catalogue row, never twice.
        RowCase { "SecureNoteHasOneNoteRow", VHItemTypeNote, R"({"fields":{"note":"text"}})", true,
            { "KIND", "note" } },
        RowCase { "EmptyNoteInViewMode", VHItemTypeIdentity, R"({"fields":{"note":""}})", false,
            { "KIND", "name" } }),
    [](const ::testing::TestParamInfo<RowCase> &c) { return std::string(c.param.name); });

TEST(DetailRows, RowsCarryTheCatalogueAndStoredValues)
{
    const VHItemPtr item = makeItem(VHItemTypeCreditCard, json(R"({"fields":{"type":"VISA","cardNumber":4111},
                 "customFields":[{"type":40,"key":"c1","label":"Extra"},{"type":20,"key":"c2","label":"Given","value":"own"}],
                 "formFields":[{"name":"f","value":"v","type":"checkbox"}]})"));
    // Stored under "fields" after the item is built, because the c1 entry has no "value" of its
    // own; c2 has one, which lets the two sources be told apart below.
    item->setField(QStringLiteral("c1"), QStringLiteral("from fields"));
    const VHDetailRows built = VHDetailRows::generateRowItems(*item, true);
    // Returns the first row with the key. On a miss it records a failure and hands back an empty
    // row, not a null pointer, so the checks that follow can still run.
    auto row = [&](const QString &key) {
        for (const VHRowItemPtr &r : built.rows) {
            if (r->key() == key)
                return r;
        }
        ADD_FAILURE() << key.toStdString();
        return VHRowItem::create();
    };
    EXPECT_EQ(row(item->uuid())->label(), QStringLiteral("Credit Card"));
    EXPECT_EQ(row(QStringLiteral("type"))->options().first(), QStringLiteral("VISA"));
    EXPECT_TRUE(row(QStringLiteral("name"))->isTitleRewriter());
    EXPECT_TRUE(row(QStringLiteral("cardNumber"))->isSavable());
    // The number must arrive as a JSON number: toInteger() on a JSON string would give 0, not
    // 4111.
    EXPECT_EQ(row(QStringLiteral("cardNumber"))->objectValue().toInteger(), 4111);
    EXPECT_FALSE(row(QStringLiteral("groupHeader1"))->isSavable());
    // A custom field without "value" shows what the fields hold under its key.
    EXPECT_EQ(row(QStringLiteral("c1"))->objectValue().toString(), QStringLiteral("from fields"));
    EXPECT_EQ(row(QStringLiteral("c1"))->type(), VHRowTypePassword);
    EXPECT_TRUE(row(QStringLiteral("c1"))->isUserdefined());
    EXPECT_EQ(row(QStringLiteral("c2"))->objectValue().toString(), QStringLiteral("own"));
    // A form field's type is stored as a word, here "checkbox", while custom fields store a
    // number. The row's key is "formfield_" followed by the field's name.
    EXPECT_EQ(row(QStringLiteral("formfield_f"))->type(), VHRowTypeCheckbox);
    EXPECT_TRUE(row(QStringLiteral("formfield_f"))->isFormField());
    EXPECT_EQ(row(QStringLiteral("formfield_f"))->fieldDescriptor().value(QStringLiteral("value")).toString(),
        QStringLiteral("v"));
    EXPECT_FALSE(row(QStringLiteral("dateCreated"))->isSavable());
}

TEST(DetailRows, InsertIndexFollowsTheCustomFields)
{
    const VHItemPtr with = makeItem(VHItemTypeWebLogin,
        json(R"({"customFields":[{"type":20,"key":"a","label":"A"},{"type":20,"key":"b","label":"B"}]})"));
    const VHDetailRows a = VHDetailRows::generateRowItems(*with, true);
    // insertIndex is one past the last custom field. Here KIND and the four catalogue rows take 0
    // to 4, the custom header 5, a 6 and b 7, so it is 8.
    EXPECT_EQ(a.rows.at(a.insertIndex - 1)->key(), QStringLiteral("b"));
    const VHItemPtr without = makeItem(VHItemTypeWebLogin, json(R"({"fields":{}})"));
    const VHDetailRows b = VHDetailRows::generateRowItems(*without, true);
    // Without custom fields there is no header for them either, so the index comes right after
    // autoLogin at 4.
    EXPECT_EQ(b.insertIndex, 5); // kind header and four rows
}

TEST(DetailRows, ItemDatesReadInTheRightEpoch)
{
    // The current time is passed in, so the results do not depend on the day the test runs.
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    // 2001-based: 2020-01-01 00:00 UTC.
    EXPECT_EQ(VHDetailRows::itemDate(599529600, now), QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
    // Written as seconds since 1970 (it would lie in 2054 when read from 2001).
    EXPECT_EQ(VHDetailRows::itemDate(1577836800, now), QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
    // Zero stands for no date and gives empty text, not the first day of 2001.
    EXPECT_EQ(VHDetailRows::formatItemDate(0, now), QString());
    EXPECT_TRUE(VHDetailRows::formatItemDate(599529600, now).contains(QStringLiteral("20")));
    // The reverse of the stored form: 978307200 is the number of seconds from 1970 to 2001, and 60
    // puts the date one minute before `now`.
    const qint64 todayStored = now.toSecsSinceEpoch() - 978307200 - 60;
    EXPECT_TRUE(VHDetailRows::formatItemDate(todayStored, now).startsWith(QStringLiteral("Today")));

    // Recent dates read as the day and the short time, never with seconds.
    struct Case
    {
        const char *locale;
        // How long before localNoon the date lies: 3 * 86400 before noon on 1 June is noon on 29
        // May.
        qint64 secondsBefore;
        QString text;
    };
    // The locale decides the order of the date and the 12 or 24 hour clock, but the words "Today"
    // and "Yesterday" stay English, as the de_DE case shows.
    const Case cases[] = {
        {"C", 60, QStringLiteral("Today, 11:59 AM")}, // Qt's C locale has seconds in its short time
        {"C", 86400, QStringLiteral("Yesterday, 12:00 PM")},
        {"C", 3 * 86400, QStringLiteral("5/29/26, 12:00 PM")},
        {"en_US", 60, QStringLiteral("Today, 11:59 AM")},
        {"en_US", 3 * 86400, QStringLiteral("5/29/26, 12:00 PM")},
        {"de_DE", 86400, QStringLiteral("Yesterday, 12:00")},
        {"de_DE", 3 * 86400, QStringLiteral("29.05.26, 12:00")},
    };
    // Local time, unlike `now` above, because the expected texts are wall clock times.
    const QDateTime localNoon(QDate(2026, 6, 1), QTime(12, 0));
    // A default-constructed QLocale copies the current default, which is put back after the loop.
    const QLocale saved;
    for (const Case &c : cases) {
        // formatItemDate takes no locale, so a case can choose one only through the default of the
        // whole process.
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        const qint64 stored = localNoon.toSecsSinceEpoch() - 978307200 - c.secondsBefore;
        EXPECT_EQ(VHDetailRows::formatItemDate(stored, localNoon), c.text) << c.locale << " " << c.secondsBefore;
    }
    // Later tests in the process would otherwise run under de_DE. The loop uses EXPECT_EQ, which
    // does not return on failure, so this line is still reached.
    QLocale::setDefault(saved);

    const VHItemPtr item = makeItem(VHItemTypeWebLogin, {});
    item->setDateModified(599529600);
    const VHDetailRows built = VHDetailRows::generateRowItems(*item, false, now);
    EXPECT_EQ(built.rows.last()->key(), QStringLiteral("dateCreated"));
    // The creation date was never set: its row stays, with an empty value.
    EXPECT_EQ(built.rows.last()->objectValue().toString(), QString());
    // The row before the last is dateModified, which was set above and must show some text.
    EXPECT_FALSE(built.rows.at(built.rows.size() - 2)->objectValue().toString().isEmpty());
}

} // namespace
