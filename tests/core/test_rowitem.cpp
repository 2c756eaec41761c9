/*
 * Checks which parts of a row survive being archived and read back, and how the clipboard carries
 * archived rows. Rows go through archiveData() and fromArchiveData() directly, or through MIME
 * data that holds one or several of them under a single type. Input that is not a row must give a
 * null pointer, while a map with values of the wrong type still gives a row with defaults in their
 * place.
 */
#include "VHArchive.h"
#include "VHRowItem.h"

#include <QCborArray>
#include <QJsonArray>
#include <QMimeData>
#include <gtest/gtest.h>

#include <memory>

TEST(RowItem, ArchiveKeepsTypeKeyLabelValueAndTwoFlagsOnly)
{
    // One value of each JSON kind. Null and undefined are both listed because they must come back
    // as different types.
    const QJsonValue values[] = {QJsonValue(QStringLiteral("secret")), QJsonValue(42), QJsonValue(true),
                                 QJsonValue(QJsonArray{1, QStringLiteral("two")}),
                                 QJsonValue(QJsonObject{{QStringLiteral("name"), QStringLiteral("q")}}),
                                 QJsonValue(QJsonValue::Null), QJsonValue(QJsonValue::Undefined)};
    for (const QJsonValue &value : values) {
        auto row = VHRowItem::itemWithType(31, QStringLiteral("password"), QStringLiteral("Password"), value, true);
        row->setUserdefined(true);
        // Everything from here to the edit mode is set away from its default, so a field that
        // slipped into the archive would show up in the decoded row.
        row->setOptions({QStringLiteral("a"), QStringLiteral("b")});
        row->setTitleRewriter(true);
        row->setFormField(true);
        row->setFieldDescriptor(QJsonObject{{QStringLiteral("id"), 1}});
        row->setReveal(true);
        row->setEditMode(true);

        auto decoded = VHRowItem::fromArchiveData(row->archiveData());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->type(), 31);
        EXPECT_EQ(decoded->key(), QStringLiteral("password"));
        EXPECT_EQ(decoded->label(), QStringLiteral("Password"));
        EXPECT_EQ(decoded->objectValue(), value);
        EXPECT_EQ(decoded->objectValue().type(), value.type());
        EXPECT_TRUE(decoded->isUserdefined());
        EXPECT_TRUE(decoded->isSavable());
        EXPECT_TRUE(decoded->options().isEmpty());
        EXPECT_FALSE(decoded->isTitleRewriter());
        EXPECT_FALSE(decoded->isFormField());
        EXPECT_TRUE(decoded->fieldDescriptor().isEmpty());
        EXPECT_FALSE(decoded->isReveal());
        EXPECT_FALSE(decoded->isEditMode());
    }
}

TEST(RowItem, NewRowIsNotSavableUntilSet)
{
    auto row = VHRowItem::itemWithType(20, QStringLiteral("note"), QStringLiteral("Note"), QStringLiteral("x"));
    EXPECT_FALSE(row->isSavable());
    EXPECT_FALSE(row->isUserdefined());
    // A row without content keeps its null key and undefined value; they do not turn into empty
    // text or JSON null.
    auto empty = VHRowItem::fromArchiveData(VHRowItem::create()->archiveData());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->key().isNull());
    EXPECT_TRUE(empty->objectValue().isUndefined());
}

TEST(RowItem, ClipboardCarriesRowsUnderOneTypeAndRejectsGarbage)
{
    EXPECT_EQ(VHRowItem::pasteboardType(), QStringLiteral("com.varnhollow.VHRowItem"));
    auto a = VHRowItem::itemWithType(20, QStringLiteral("pin"), QStringLiteral("PIN"), QStringLiteral("1234"));
    auto b = VHRowItem::itemWithType(20, QStringLiteral("tan"), QStringLiteral("TAN"), QStringLiteral("99"));
    // The caller owns the returned object.
    std::unique_ptr<QMimeData> one(a->mimeData());
    // The exact list matters: with no plain text format beside it, a secret value cannot be pasted
    // as text elsewhere.
    EXPECT_EQ(one->formats(), QStringList{VHRowItem::pasteboardType()});
    auto pasted = VHRowItem::fromMimeData(one.get());
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->key(), QStringLiteral("pin"));

    std::unique_ptr<QMimeData> two(VHRowItem::mimeData({a, b}));
    const VHRowItemList rows = VHRowItem::listFromMimeData(two.get());
    ASSERT_EQ(rows.size(), 2);
    // Rows come back in the order they were given.
    EXPECT_EQ(rows[1]->objectValue().toString(), QStringLiteral("99"));

    QMimeData bad;
    // Besides malformed and empty data, two archives are valid but hold an array and a text where
    // a row needs a map.
    for (const QByteArray &bytes : {QByteArray("\x83\x01", 2), VHArchive::encode(QCborArray{1}),
                                    VHArchive::encode(QStringLiteral("row")), QByteArray()}) {
        bad.setData(VHRowItem::pasteboardType(), bytes);
        EXPECT_EQ(VHRowItem::fromMimeData(&bad), nullptr);
    }
    EXPECT_EQ(VHRowItem::fromMimeData(nullptr), nullptr);

    // Nothing is converted: the text "31" gives type 0 and not 31, the number 5 gives a null key,
    // and 1 does not count as true.
    const QCborMap wrongTypes{{QStringLiteral("type"), QStringLiteral("31")},
                              {QStringLiteral("key"), 5},
                              {QStringLiteral("savable"), 1}};
    auto row = VHRowItem::fromArchive(wrongTypes);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->type(), 0);
    EXPECT_TRUE(row->key().isNull());
    EXPECT_FALSE(row->isSavable());
}
