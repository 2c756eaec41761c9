// The one rule by which every writer records a change of password, and the
// history as the pane lists it.
#include "VHItemData.h"
#include "VHPasswordHistory.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Text that does not parse, or whose top level is not an object, gives an empty object and no
// error, so a typing slip in a case's data looks like an item without history.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The half second has an exact double form, so timestamps can be compared with plain equality, and
// it would expose a rounding to whole seconds.
constexpr double Now = 800000000.5;

struct Expected
{
    const char *value;
    // Empty means the stored entry must have no timestamp key at all, which is not the same as a
    // timestamp of 0.
    std::optional<double> timestamp;
};

struct RuleCase
{
    const char *name;
    const char *data;
    QJsonValue before;
    QJsonValue after;
    // The date to give `before` if it has to be added to the history first. Without it that entry
    // gets no date, and an entry that is already the newest keeps its own: 600 stays 600 although
    // 700 is passed.
    std::optional<double> beforeSince;
    std::vector<Expected> history; // of "password", oldest first
};

// gtest finds this by argument lookup, so it has to stay in the namespace of RuleCase. Without it
// a failing case is printed as raw bytes.
void PrintTo(const RuleCase &c, std::ostream *os)
{
    *os << c.name;
}

class PasswordHistoryRule : public ::testing::TestWithParam<RuleCase>
{
};

TEST_P(PasswordHistoryRule, RecordsTheChange)
{
    const RuleCase &c = GetParam();
    QJsonObject data = json(c.data);
    VHPasswordHistory::record(data, VHItemData::Password, c.before, c.after, Now, c.beforeSince);

    // The older key must be gone after any call, even one where the password did not change.
    EXPECT_FALSE(data.contains(VHItemData::OldPasswordHistory));
    // With nothing to record the key is left out altogether; an empty object under it would fail
    // here.
    EXPECT_EQ(data.contains(VHItemData::PasswordHistory), !c.history.empty());
    const QJsonArray entries = data.value(VHItemData::PasswordHistory).toObject().value(VHItemData::Password).toArray();
    // This has to stop the test: the loop indexes c.history by the position in `entries`, and a
    // longer array would read past its end.
    ASSERT_EQ(entries.size(), qsizetype(c.history.size())) << QJsonDocument(data).toJson().toStdString();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        const Expected &expected = c.history[size_t(i)];
        EXPECT_EQ(entry.value(VHItemData::Value).toString(), s(expected.value)) << i;
        if (expected.timestamp) {
            EXPECT_EQ(entry.value(VHItemData::Timestamp).toDouble(), *expected.timestamp) << i;
        } else {
            EXPECT_FALSE(entry.contains(VHItemData::Timestamp)) << i;
        }
    }
    // Other rows' histories are carried as they were.
    if (QByteArray(c.data).contains("\"pin\"")) {
        // Only OlderKeyPresent has a pin row. Its list is empty, and it must still be carried over
        // when the older key's content moves.
        EXPECT_TRUE(data.value(VHItemData::PasswordHistory).toObject().contains(s("pin")));
    }
}

// No value at all, as opposed to the empty text s(""): a removed value adds no entry, while a
// password cleared to empty text is recorded like any other.
const QJsonValue None = QJsonValue::Undefined;

// `before` is compared with the newest entry only. In ReplacedWasCurrentBefore the list is a, b
// and `before` is a, so a is appended a second time without a date, and then c with Now. The last
// argument turns each name into part of the test's name, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, PasswordHistoryRule,
    ::testing::Values(
        RuleCase{"FirstValue", R"({"fields":{}})", None, s("a"), {}, {{"a", Now}}},
        RuleCase{"FirstValueEmptyText", R"({})", None, s(""), {}, {{"", Now}}},
        RuleCase{"Unchanged", R"({"passwordHistory":{"password":[{"value":"a","timestamp":1}]}})", s("a"), s("a"),
                 {}, {{"a", 1}}},
        RuleCase{"UnchangedWithoutHistoryAddsNone", R"({})", s("a"), s("a"), {}, {}},
        RuleCase{"ValueRemovedAddsNothing", R"({})", s("a"), None, {}, {}},
        RuleCase{"Changed", R"({"passwordHistory":{"password":[{"value":"a","timestamp":1},{"value":"b","timestamp":2}]}})",
                 s("b"), s("c"), {}, {{"a", 1}, {"b", 2}, {"c", Now}}},
        RuleCase{"ClearedToEmptyText", R"({"passwordHistory":{"password":[{"value":"b","timestamp":2}]}})", s("b"),
                 s(""), {}, {{"b", 2}, {"", Now}}},
        RuleCase{"OlderKeyPresent", R"({"_passwordHistory":{"password":[{"value":"b","timestamp":2}],"pin":[]}})",
                 s("b"), s("c"), {}, {{"b", 2}, {"c", Now}}},
        RuleCase{"OlderKeyMovedEvenWhenUnchanged", R"({"_passwordHistory":{"password":[{"value":"b","timestamp":2}]}})",
                 s("b"), s("b"), {}, {{"b", 2}}},
        // Set by something that kept no history: kept, and its date is unknown.
        RuleCase{"ReplacedNotYetRecordedNoHistory", R"({})", s("old"), s("new"), {}, {{"old", {}}, {"new", Now}}},
        RuleCase{"ReplacedNotYetRecordedAfterOthers",
                 R"({"passwordHistory":{"password":[{"value":"a","timestamp":1}]}})", s("old"), s("new"), {},
                 {{"a", 1}, {"old", {}}, {"new", Now}}},
        // A value the history holds, but not as its newest: it was current again.
        RuleCase{"ReplacedWasCurrentBefore",
                 R"({"passwordHistory":{"password":[{"value":"a","timestamp":1},{"value":"b","timestamp":2}]}})",
                 s("a"), s("c"), {}, {{"a", 1}, {"b", 2}, {"a", {}}, {"c", Now}}},
        // The merge of two programs' edits: the other side's password is known
        // to have been stored when it wrote the item.
        RuleCase{"MergeKeepsTheOtherProgramsPassword",
                 R"({"passwordHistory":{"password":[{"value":"base","timestamp":1}]}})", s("theirs"), s("ours"),
                 700.0, {{"base", 1}, {"theirs", 700.0}, {"ours", Now}}},
        RuleCase{"MergeWhenTheOtherProgramRecordedIt",
                 R"({"passwordHistory":{"password":[{"value":"base","timestamp":1},{"value":"theirs","timestamp":600}]}})",
                 s("theirs"), s("ours"), 700.0, {{"base", 1}, {"theirs", 600}, {"ours", Now}}},
        RuleCase{"NumberValuesAsText", R"({})", 1234, 5678, {}, {{"1234", {}}, {"5678", Now}}}),
    [](const ::testing::TestParamInfo<RuleCase> &c) { return std::string(c.param.name); });

// Of the five elements "junk" is dropped, and the other four come back reversed as d, c, b, a. A
// date that is missing or not a number costs the entry its date, not its place.
TEST(PasswordHistoryEntries, NewestFirstWithDamagedEntriesPassedOver)
{
    const QJsonObject data = json(R"({"passwordHistory":{"password":[{"value":"a","timestamp":0.5},"junk",
                                      {"value":"b"},{"value":"c","timestamp":"yesterday"},{"value":"d","timestamp":7}]}})");
    const QList<VHPasswordHistory::Entry> entries = VHPasswordHistory::entries(data, s("password"));
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries.at(0).password, s("d"));
    EXPECT_EQ(entries.at(0).timestamp, 7.0);
    // Index 1 is c, whose date is text, and index 2 is b, which has none.
    EXPECT_FALSE(entries.at(1).timestamp.has_value());
    EXPECT_FALSE(entries.at(2).timestamp.has_value());
    EXPECT_EQ(entries.at(3).password, s("a"));
    // Text where the list should be reads as an empty history.
    EXPECT_TRUE(VHPasswordHistory::entries(json(R"({"passwordHistory":{"password":"x"}})"), s("password")).isEmpty());
    // The older key is read when the current one is absent.
    EXPECT_EQ(VHPasswordHistory::entries(json(R"({"_passwordHistory":{"password":[{"value":"z"}]}})"), s("password"))
                  .size(),
              1);
}

} // namespace
