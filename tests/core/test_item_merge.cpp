// A save's three-way merge: the record when the edit began, the record another
// program stored meanwhile, and the edit.
#include "VHItem.h"
#include "VHItemMerge.h"
#include "VHTypes.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// A malformed text is reported together with its content and then yields an empty object, since
// EXPECT does not leave the function. A typing error in the table therefore shows up as such, next
// to the comparison that fails because of it.
QJsonObject json(const char *text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_TRUE(document.isObject()) << text << ": " << error.errorString().toStdString();
    return document.object();
}

// The half second can be represented exactly in binary, so it can be compared for equality, and it
// shows that history entries keep fractions of a second.
constexpr double Now = 800000000.5;
// Stored as the modification date of every record built here. It turns up in a result where the
// merge has to date a password that the other program left without a history entry.
constexpr qint64 TheirSave = 700;

// `text`: {"title": ..., "data": ...}
VHItemPtr record(const char *text, qint64 type = VHItemTypeWebLogin)
{
    // Each call makes an item with a uuid of its own, so the three sides of a case do not share
    // one and the merge must get by without comparing them. The type matters, as it decides which
    // fields count as passwords with a history.
    const QJsonObject object = json(text);
    VHItemPtr item = VHItem::create();
    item->setType(type);
    item->setTitle(object.value(QStringLiteral("title")).toString());
    item->setData(object.value(QStringLiteral("data")).toObject());
    item->setDateModified(TheirSave);
    return item;
}

// The JSON texts are parsed only when a case runs. `changedUnderneath` is expected once theirs
// differs from base, `conflict` only if both sides touched the same value in different ways. The
// cases fill the members by position, so their order here must not change.
struct MergeCase
{
    const char *name;
    const char *base;
    const char *theirs;
    const char *ours;
    const char *merged; // {"title", "data"}
    bool changedUnderneath;
    bool conflict;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// MergeCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const MergeCase &c, std::ostream *os)
{
    *os << c.name;
}

// Carries nothing but the parameter type, which TEST_P and the instantiation both refer to by this
// class name.
class ItemMerge : public ::testing::TestWithParam<MergeCase>
{
};

// The rule, traced on the custom fields: for k1 the user changed the label and the other program
// the value, so the result takes "Card PIN" from one and "2" from the other. For k2 both changed
// the value, "y" against "z"; the user's "z" stays and the case counts as a conflict. k3,
// untouched by the user, goes because it was removed there, and k4 is added after the user's own
// fields.
TEST_P(ItemMerge, KeepsEachSidesChanges)
{
    const MergeCase &c = GetParam();
    // The order is base, theirs, ours; mixing up the last two would still compile and would let
    // the wrong side win. The three items are temporaries that live until the end of this
    // statement, so nothing in the result may refer to them afterwards.
    const VHItemMerge::Result result = VHItemMerge::merge(*record(c.base), *record(c.theirs), *record(c.ours), Now);
    const QJsonObject expected = json(c.merged);
    EXPECT_EQ(result.title, expected.value(QStringLiteral("title")).toString());
    // QJsonObject compares without regard to the order of keys, but arrays must match in order,
    // which is how the position of custom fields and history entries gets tested. The merged data
    // is printed on failure, as the table only shows what was expected.
    EXPECT_EQ(result.data, expected.value(QStringLiteral("data")).toObject())
        << QJsonDocument(result.data).toJson(QJsonDocument::Compact).toStdString();
    // The two flags are checked separately because the common outcome is a merge with changes
    // underneath and no conflict, as when one side drops "sid" and the other "username" and only
    // "note" is left.
    EXPECT_EQ(result.changedUnderneath, c.changedUnderneath);
    EXPECT_EQ(result.conflict, c.conflict);
}

// History entries can be traced by their dates. Where only the user changes the password from p to
// r and no history exists, p is entered without a timestamp, since nobody knows its date, and r
// with Now. Where both change it, the losing q is entered between them with 700, the date of the
// other save. The lambda at the end turns case names into test names, so each must be unique and
// consist of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, ItemMerge,
    ::testing::Values(
        MergeCase{"NothingHappenedUnderneath",
                  R"({"title":"Bank","data":{"fields":{"username":"me","password":"p"}}})",
                  R"({"title":"Bank","data":{"fields":{"username":"me","password":"p"}}})",
                  R"({"title":"Bank","data":{"fields":{"username":"you","password":"p"}}})",
                  R"({"title":"Bank","data":{"fields":{"username":"you","password":"p"}}})", false, false},
        // The helper stored a new password (and recorded it), another program a
        // new address and title; the user changed the user name.
        MergeCase{"OnlyTheyChangedThoseFields",
                  R"({"title":"Bank","data":{"fields":{"username":"me","password":"p","url":"https://bank.example"}}})",
                  R"({"title":"My bank","data":{"fields":{"username":"me","password":"q","url":"https://new.bank.example"},
                      "passwordHistory":{"password":[{"value":"p"},{"value":"q","timestamp":650}]}}})",
                  R"({"title":"Bank","data":{"fields":{"username":"you","password":"p","url":"https://bank.example"}}})",
                  R"({"title":"My bank","data":{"fields":{"username":"you","password":"q","url":"https://new.bank.example"},
                      "passwordHistory":{"password":[{"value":"p"},{"value":"q","timestamp":650}]}}})",
                  true, false},
        // Both changed the password: the user's wins, and the password the
        // other program stored without a history is kept in it, dated by its save.
        MergeCase{"BothChangedThePassword",
                  R"({"title":"Bank","data":{"fields":{"password":"p"},"passwordHistory":{"password":[{"value":"p","timestamp":1}]}}})",
                  R"({"title":"Bank","data":{"fields":{"password":"q"},"passwordHistory":{"password":[{"value":"p","timestamp":1}]}}})",
                  R"({"title":"Bank","data":{"fields":{"password":"r"},"passwordHistory":{"password":[{"value":"p","timestamp":1}]}}})",
                  R"({"title":"Bank","data":{"fields":{"password":"r"},"passwordHistory":{"password":[
                      {"value":"p","timestamp":1},{"value":"q","timestamp":700},{"value":"r","timestamp":800000000.5}]}}})",
                  true, true},
        MergeCase{"OnlyTheUserChangedThePassword",
                  R"({"title":"Bank","data":{"fields":{"password":"p","url":"u"}}})",
                  R"({"title":"Bank","data":{"fields":{"password":"p","url":"v"}}})",
                  R"({"title":"Bank","data":{"fields":{"password":"r","url":"u"}}})",
                  R"({"title":"Bank","data":{"fields":{"password":"r","url":"v"},"passwordHistory":{"password":[
                      {"value":"p"},{"value":"r","timestamp":800000000.5}]}}})",
                  true, false},
        MergeCase{"BothChangedTheTitleAndAField",
                  R"({"title":"A","data":{"fields":{"username":"a"}}})",
                  R"({"title":"B","data":{"fields":{"username":"b"}}})",
                  R"({"title":"C","data":{"fields":{"username":"c"}}})",
                  R"({"title":"C","data":{"fields":{"username":"c"}}})", true, true},
        MergeCase{"RemovalsOnEitherSide",
                  R"({"title":"A","data":{"fields":{"username":"a","note":"n","sid":"1"}}})",
                  R"({"title":"A","data":{"fields":{"username":"a","note":"n"}}})",
                  R"({"title":"A","data":{"fields":{"note":"n","sid":"1"}}})",
                  R"({"title":"A","data":{"fields":{"note":"n"}}})", true, false},
        MergeCase{"OtherKeysOfTheData",
                  R"({"title":"A","data":{"fields":{},"fromImport":1}})",
                  R"({"title":"A","data":{"fields":{},"fromImport":2,"fromHelper":true}})",
                  R"({"title":"A","data":{"fields":{"username":"u"},"fromImport":1}})",
                  R"({"title":"A","data":{"fields":{"username":"u"},"fromImport":2,"fromHelper":true}})", true, false},
        // Custom fields by their key: member by member, added and removed on
        // either side, in the order the user gave them.
        MergeCase{"CustomFields",
                  R"({"title":"A","data":{"fields":{},"customFields":[
                      {"type":20,"key":"k1","label":"PIN","value":"1"},{"type":20,"key":"k2","label":"Q","value":"x"},
                      {"type":20,"key":"k3","label":"Gone there","value":"g"}]}})",
                  R"({"title":"A","data":{"fields":{},"customFields":[
                      {"type":20,"key":"k1","label":"PIN","value":"2"},{"type":20,"key":"k2","label":"Q","value":"y"},
                      {"type":20,"key":"k4","label":"Added there","value":"t"},"unreadable"]}})",
                  R"({"title":"A","data":{"fields":{},"customFields":[
                      {"type":20,"key":"k5","label":"Added here"},{"type":20,"key":"k1","label":"Card PIN","value":"1"},
                      {"type":20,"key":"k2","label":"Q","value":"z"},{"type":20,"key":"k3","label":"Gone there","value":"g"}]}})",
                  R"({"title":"A","data":{"fields":{},"customFields":[
                      {"type":20,"key":"k5","label":"Added here"},{"type":20,"key":"k1","label":"Card PIN","value":"2"},
                      {"type":20,"key":"k2","label":"Q","value":"z"},{"type":20,"key":"k4","label":"Added there","value":"t"},
                      "unreadable"]}})",
                  true, true},
        MergeCase{"CustomFieldRemovedHereChangedThere",
                  R"({"title":"A","data":{"fields":{},"customFields":[{"type":20,"key":"k1","label":"L","value":"1"}]}})",
                  R"({"title":"A","data":{"fields":{},"customFields":[{"type":20,"key":"k1","label":"L","value":"2"}]}})",
                  R"({"title":"A","data":{"fields":{}}})",
                  R"({"title":"A","data":{"fields":{}}})", true, true},
        // Form fields by name (equal names by their order); the helper's update
        // replaced the list, the user changed one value.
        MergeCase{"FormFields",
                  R"({"title":"A","data":{"fields":{},"formFields":[
                      {"name":"login","value":"me","username":true},{"name":"x","value":"1"},{"name":"x","value":"2"}]}})",
                  R"({"title":"A","data":{"fields":{},"formFields":[
                      {"name":"login","value":"me","username":true},{"name":"x","value":"3"},{"name":"pw","value":"s"}]}})",
                  R"({"title":"A","data":{"fields":{},"formFields":[
                      {"name":"login","value":"you","username":true},{"name":"x","value":"1"},{"name":"x","value":"2"}]}})",
                  R"({"title":"A","data":{"fields":{},"formFields":[
                      {"name":"login","value":"you","username":true},{"name":"x","value":"3"},{"name":"pw","value":"s"}]}})",
                  true, false},
        // Stored in the oldest layout, fields at the top: written back in "fields".
        MergeCase{"OldestLayoutAndOlderKeys",
                  R"({"title":"A","data":{"username":"a","password":"p","_passwordHistory":{"password":[{"value":"p","timestamp":1}]}}})",
                  R"({"title":"A","data":{"username":"a","password":"p","sid":"s","_passwordHistory":{"password":[{"value":"p","timestamp":1}]}}})",
                  R"({"title":"A","data":{"fields":{"username":"b","password":"p"},"passwordHistory":{"password":[{"value":"p","timestamp":1}]}}})",
                  R"({"title":"A","data":{"fields":{"username":"b","password":"p","sid":"s"},
                      "passwordHistory":{"password":[{"value":"p","timestamp":1}]}}})",
                  true, false}),
    [](const ::testing::TestParamInfo<MergeCase> &c) { return std::string(c.param.name); });

// Two password rows are changed by different sides, so a merge that handled just one password
// field, or lumped the histories together, would fail here.
TEST(ItemMergeHistory, EveryPasswordRowOfTheTypeKeepsItsOwn)
{
    // An e-mail account has two password rows; only the catalogue's password
    // rows keep a history, never a custom field or another key.
    const VHItemPtr base = record(R"({"title":"Mail","data":{"fields":{"password":"a","smtpPassword":"b","pin":"1"}}})",
                                  VHItemTypeEmailAccount);
    // The other program changes only `password`, from a to a2, and writes no history for it.
    const VHItemPtr theirs = record(R"({"title":"Mail","data":{"fields":{"password":"a2","smtpPassword":"b","pin":"1"}}})",
                                    VHItemTypeEmailAccount);
    // The user changes `smtpPassword` and `pin`. Neither overlaps with the other side's change, so
    // all three new values must reach the result.
    const VHItemPtr ours = record(R"({"title":"Mail","data":{"fields":{"password":"a","smtpPassword":"b2","pin":"2"}}})",
                                  VHItemTypeEmailAccount);
    const VHItemMerge::Result result = VHItemMerge::merge(*base, *theirs, *ours, Now);
    // Just the password the user changed gets a history: b without a date, because none was known,
    // then b2 with Now. The merge adds no entry for a2, which came from the other side and remains
    // the current value, and none for `pin`, although it changed as well.
    EXPECT_EQ(result.data,
              json(R"({"fields":{"password":"a2","smtpPassword":"b2","pin":"2"},
                       "passwordHistory":{"smtpPassword":[{"value":"b"},{"value":"b2","timestamp":800000000.5}]}})"))
        << QJsonDocument(result.data).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace
