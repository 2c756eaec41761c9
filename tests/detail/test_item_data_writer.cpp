// What an edit writes into an item's data: the fields, the custom and form
// fields, and everything the pane does not show, kept.
#include "VHDetailRows.h"
#include "VHItem.h"
#include "VHItemDataWriter.h"
#include "VHItemMerge.h"
#include "VHTypes.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Checks the JSON that VHItemDataWriter::editedData builds from a list of edited rows and the data
// stored before. A test parses the stored object, turns it into rows with editRows(), changes row
// values or the list itself, and compares what comes back. The stored object is used twice, first
// to make the rows and then as the writer's second argument, from which content without a row has
// to be carried over. Everything runs in memory, and one test also passes the result through
// VHItemMerge.
QJsonObject json(const char *text)
{
    // Malformed text gives an empty object here, not a parse error, so a typo in a test's literal
    // shows up as missing data.
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The rows an edit of `data` starts from (a web login unless said otherwise).
VHRowItemList editRows(const QJsonObject &data, qint64 type = VHItemTypeWebLogin)
{
    VHItemPtr item = VHItem::create();
    item->setType(type);
    item->setData(data);
    // The list made with true also has rows for fields the data lacks:
    // WhatThePaneDoesNotShowSurvives finds a url row although its stored fields have none.
    return VHDetailRows::generateRowItems(*item, true).rows;
}

// Gives back the list's own row, so a value set on it reaches the writer when the same list is
// passed to editedData. The first row with the key wins.
VHRowItemPtr row(const VHRowItemList &rows, const QString &key)
{
    for (const VHRowItemPtr &r : rows) {
        if (r->key() == key)
            return r;
    }
    // ADD_FAILURE marks the test as failed but lets it run on. The fresh row keeps the caller's
    // chained setObjectValue() valid; it is not in the list, so the value goes nowhere.
    ADD_FAILURE() << "no row " << key.toStdString();
    return VHRowItem::create();
}

TEST(ItemDataWriter, HistoryIsLeftForTheMergeUnderItsCurrentName)
{
    const QJsonObject stored
        = json(R"({"fields":{"password":"b"},"_passwordHistory":{"password":[{"value":"b","timestamp":2}]}})");
    const VHRowItemList rows = editRows(stored);
    row(rows, s("password"))->setObjectValue(s("c"));
    const QJsonObject data = VHItemDataWriter::editedData(rows, stored);
    EXPECT_EQ(data.value(s("fields")).toObject().value(s("password")).toString(), s("c"));
    EXPECT_FALSE(data.contains(s("_passwordHistory")));
    // Equal to the stored history, so the writer moves it from _passwordHistory to passwordHistory
    // and adds nothing: changing "b" to "c" still leaves the one entry with timestamp 2.
    EXPECT_EQ(data.value(s("passwordHistory")), stored.value(s("_passwordHistory")));
}

TEST(ItemDataWriter, CustomAndFormPasswordsKeepNoHistory)
{
    const QJsonObject stored
        = json(R"({"fields":{},"customFields":[{"type":40,"key":"c","label":"PIN","value":"1"}],
                                        "formFields":[{"name":"pw","value":"1","password":true}]})");
    const VHRowItemList rows = editRows(stored);
    row(rows, s("c"))->setObjectValue(s("2"));
    // A custom row is found by its entry's own key, a form row by "formfield_" and the entry's
    // name.
    row(rows, s("formfield_pw"))->setObjectValue(s("2"));
    VHItemPtr base = VHItem::create();
    base->setType(VHItemTypeWebLogin);
    base->setData(stored);
    VHItemPtr ours = base->copy();
    ours->setData(VHItemDataWriter::editedData(rows, stored));
    // base is passed twice, so the differences the merge can see are those of ours. With fields
    // empty, a passwordHistory could come only from the custom or form value going from "1" to
    // "2".
    const QJsonObject data = VHItemMerge::merge(*base, *base, *ours, 5.0).data;
    EXPECT_FALSE(data.contains(s("passwordHistory")));
    EXPECT_EQ(data.value(s("customFields")).toArray().at(0).toObject().value(s("value")).toString(), s("2"));
    EXPECT_EQ(data.value(s("formFields")).toArray().at(0).toObject().value(s("value")).toString(), s("2"));
}

TEST(ItemDataWriter, WhatThePaneDoesNotShowSurvives)
{
    // Both arrays mix in entries that make no usable row: a number, an object without a key, a
    // bare string. importedOnly, extension and extra are well-formed but must also pass through
    // untouched.
    const QJsonObject stored = json(R"({"fields":{"username":"me","importedOnly":"keep"},"extension":{"a":1},
                                        "customFields":[7,{"label":"no key"}],
                                        "formFields":["junk",{"name":"f","value":"old","extra":true}]})");
    const VHRowItemList rows = editRows(stored);
    row(rows, s("username"))->setObjectValue(s("you"));
    // The url was not stored and its row has no value, so no url key may be created, not even an
    // empty one.
    row(rows, s("url"))->setObjectValue(QJsonValue::Undefined);
    row(rows, s("formfield_f"))->setObjectValue(s("new"));
    const QJsonObject data = VHItemDataWriter::editedData(rows, stored);
    const QJsonObject fields = data.value(s("fields")).toObject();
    EXPECT_EQ(fields.value(s("username")).toString(), s("you"));
    EXPECT_EQ(fields.value(s("importedOnly")).toString(), s("keep"));
    EXPECT_FALSE(fields.contains(s("url")));
    EXPECT_EQ(data.value(s("extension")).toObject().value(s("a")).toInt(), 1);
    // Entries the pane could not read are written back as they were.
    EXPECT_EQ(data.value(s("customFields")).toArray(),
        json(R"({"a":[7,{"label":"no key"}]})").value(s("a")).toArray());
    const QJsonArray form = data.value(s("formFields")).toArray();
    ASSERT_EQ(form.size(), 2);
    EXPECT_EQ(form.at(0).toString(), s("junk"));
    // Comparing the whole object checks two things at once: value became "new" and extra is still
    // there. The string before it also keeps its place in the array.
    EXPECT_EQ(form.at(1).toObject(), json(R"({"name":"f","value":"new","extra":true})"));
}

TEST(ItemDataWriter, TypeOutsideTheCatalogueKeepsEveryField)
{
    const QJsonObject stored = json(R"({"fields":{"a":"1","b":2,"note":"old"}})");
    VHRowItemList rows = editRows(stored, 4242);
    row(rows, s("note"))->setObjectValue(s("new"));
    const QJsonObject data = VHItemDataWriter::editedData(rows, stored);
    // The comparison is strict about JSON types: b has to come back as the number 2, and the
    // string "2" would fail.
    EXPECT_EQ(data.value(s("fields")).toObject(), json(R"({"a":"1","b":2,"note":"new"})"));
}

TEST(ItemDataWriter, OlderLayoutsAreWrittenUnderTheCurrentKeys)
{
    const QJsonObject stored
        = json(R"({"username":"me","odd":"x","customRows":[{"type":20,"key":"c","label":"C","value":"v"}],
                                        "_formFields":[{"name":"f","value":"1"}]})");
    const VHRowItemList rows = editRows(stored);
    // No row was changed, so the move to the current layout comes from writing alone: top-level
    // username and odd go into fields, customRows becomes customFields and _formFields becomes
    // formFields.
    const QJsonObject data = VHItemDataWriter::editedData(rows, stored);
    // keys() is sorted, hence the alphabetical list. Comparing all of it also proves that no old
    // key is left beside the new ones.
    EXPECT_EQ(data.keys(), QStringList({ s("customFields"), s("fields"), s("formFields") }));
    EXPECT_EQ(data.value(s("fields")).toObject(), json(R"({"username":"me","odd":"x"})"));
    EXPECT_EQ(data.value(s("customFields")).toArray().size(), 1);
    EXPECT_EQ(data.value(s("formFields")).toArray().size(), 1);
}

TEST(ItemDataWriter, CustomRowsAreWrittenInRowOrderAndRemovedWithTheLast)
{
    const QJsonObject stored
        = json(R"({"fields":{},"customFields":[{"type":20,"key":"a","label":"A","value":"1"}]})");
    VHRowItemList rows = editRows(stored);
    // This row has no counterpart in the stored data, so its entry must be built from the row
    // itself. The test sets no label, which makes "Untitled" the default.
    VHRowItemPtr added = VHDetailRows::newCustomRow(VHRowTypeDate);
    added->setObjectValue(12.5);
    rows.append(added);
    QJsonArray custom
        = VHItemDataWriter::editedData(rows, stored).value(s("customFields")).toArray();
    ASSERT_EQ(custom.size(), 2);
    EXPECT_EQ(custom.at(1).toObject().value(s("type")).toInteger(), VHRowTypeDate);
    EXPECT_EQ(custom.at(1).toObject().value(s("label")).toString(), s("Untitled"));
    EXPECT_EQ(custom.at(1).toObject().value(s("value")).toDouble(), 12.5);

    // Takes out both the stored row "a" and the added one. The stored entry must not return from
    // the second argument, and the key has to vanish instead of staying as an empty array.
    rows.removeIf([](const VHRowItemPtr &r) { return r->isUserdefined(); });
    EXPECT_FALSE(VHItemDataWriter::editedData(rows, stored).contains(s("customFields")));
}

TEST(ItemDataWriter, FormFieldsOfOneNameAllTakeTheRowValue)
{
    const QJsonObject stored = json(
        R"({"fields":{},"formFields":[{"name":"n","value":"1"},{"name":"n","value":"2"},{"name":"m","value":"3"}]})");
    VHRowItemList rows = editRows(stored);
    // Goes by label over the whole list, because row() would stop at the first match and could
    // miss a second row named "n".
    for (const VHRowItemPtr &r : rows) {
        if (r->isFormField() && r->label() == s("n"))
            r->setObjectValue(s("9"));
    }
    const QJsonArray form
        = VHItemDataWriter::editedData(rows, stored).value(s("formFields")).toArray();
    // The two "n" entries go from "1" and "2" to "9" and "9", while "m" keeps its "3".
    EXPECT_EQ(form.at(0).toObject().value(s("value")).toString(), s("9"));
    EXPECT_EQ(form.at(1).toObject().value(s("value")).toString(), s("9"));
    EXPECT_EQ(form.at(2).toObject().value(s("value")).toString(), s("3"));
}

} // namespace
