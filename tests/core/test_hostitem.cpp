/*
 * Checks that a VHHostItem survives the way to JSON and back, and which input fromJSON refuses.
 * The tests build input with json(), pass it to fromJSON and then look at the getters, at the
 * description, or at the output of toJSON parsed again. A refused record gives a null pointer and
 * fills the VHError if one was passed. A missing type or a hash that is not a string is tolerated,
 * while a bad uuid or host is not.
 */
#include "VHHostItem.h"
#include "VHUtils.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

const QString kUuid = QStringLiteral("0F8E1C2A-3B4D-4E5F-8A9B-0C1D2E3F4A5B");

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson();
}

} // namespace

TEST(HostItem, NeverSaveRecordWritesThreeKeysAndReadsBackEqual)
{
    VHHostItem item;
    item.setUuid(kUuid);
    item.setType(VHHostItemTypeBlacklisted);
    item.setHost(QStringLiteral("Example.com"));
    const QJsonObject written = QJsonDocument::fromJson(item.toJSON()).object();
    // Comparing parsed objects leaves key order and spacing out of it. Equality also shows that
    // unset hashes are left out altogether, not written as null or empty strings.
    EXPECT_EQ(written, (QJsonObject{{QStringLiteral("type"), 2}, {QStringLiteral("uuid"), kUuid},
                                    {QStringLiteral("host"), QStringLiteral("Example.com")}}));
    auto read = VHHostItem::fromJSON(item.toJSON());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->uuid(), kUuid);
    EXPECT_EQ(read->type(), 2);
    EXPECT_EQ(read->host(), QStringLiteral("Example.com"));
    EXPECT_TRUE(read->usernameHash().isNull());
    EXPECT_TRUE(read->combinedHash().isNull());
}

TEST(HostItem, SavedRecordKeepsHashesAndDropsUnknownKeys)
{
    auto read = VHHostItem::fromJSON(json({{QStringLiteral("type"), 1}, {QStringLiteral("uuid"), kUuid},
                                           {QStringLiteral("host"), QStringLiteral("bank.com")},
                                           {QStringLiteral("usernameHash"), QStringLiteral("dXNlcg==")},
                                           {QStringLiteral("combinedHash"), QStringLiteral("Ym90aA==")},
                                           {QStringLiteral("extra"), 5}}));
    ASSERT_TRUE(read);
    const QJsonObject written = QJsonDocument::fromJson(read->toJSON()).object();
    EXPECT_EQ(written.value(QStringLiteral("usernameHash")).toString(), QStringLiteral("dXNlcg=="));
    EXPECT_EQ(written.value(QStringLiteral("combinedHash")).toString(), QStringLiteral("Ym90aA=="));
    // Only known keys are kept, so reading a record and writing it again loses the rest.
    EXPECT_FALSE(written.contains(QStringLiteral("extra")));
    EXPECT_EQ(read->description(), QStringLiteral("<HostItem: 'bank.com'(dXNlcg==) (Ym90aA==) (Saved)>"));
}

TEST(HostItem, MissingTypeReadsAsZeroAndIsDescribedBlacklisted)
{
    auto read = VHHostItem::fromJSON(json({{QStringLiteral("uuid"), kUuid}, {QStringLiteral("host"), QStringLiteral("a.org")},
                                           {QStringLiteral("usernameHash"), 7}}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->type(), 0);
    // The number 7 is not converted to text. A hash of the wrong type reads like one that is
    // absent.
    EXPECT_TRUE(read->usernameHash().isNull());
    // A null hash prints as (null) inside the parentheses that are already there, hence the
    // doubled brackets.
    EXPECT_EQ(read->description(), QStringLiteral("<HostItem: 'a.org'((null)) ((null)) (Blacklisted)>"));
}

TEST(HostItem, RecordsThatCannotNameTheirFileOrHostAreSkipped)
{
    // Only the upper-case form with hyphens and without braces passes. The last entry has the full
    // 36 characters with a slash in place of the first hyphen, so checking the length alone would
    // let a path separator into the file name.
    const QJsonValue badUuids[] = {QJsonValue(), QJsonValue(5), QJsonValue(kUuid.toLower()),
                                   QJsonValue(QStringLiteral("{") + kUuid + QStringLiteral("}")),
                                   QJsonValue(QStringLiteral("../../../../etc/passwd")),
                                   QJsonValue(QStringLiteral("0F8E1C2A/3B4D-4E5F-8A9B-0C1D2E3F4A5B"))};
    for (const QJsonValue &uuid : badUuids) {
        QJsonObject object{{QStringLiteral("type"), 2}, {QStringLiteral("host"), QStringLiteral("a.org")}};
        // A null value in the list means that the key is left out of the record, not that a JSON
        // null is written.
        if (!uuid.isNull())
            object.insert(QStringLiteral("uuid"), uuid);
        // Declared inside the loop, so an error left by an earlier record cannot satisfy the check
        // below.
        VHError error;
        EXPECT_EQ(VHHostItem::fromJSON(json(object), &error), nullptr) << uuid.toString().toStdString();
        EXPECT_FALSE(error.isNull());
    }
    for (const QJsonValue &host : {QJsonValue(), QJsonValue(3), QJsonValue(QStringLiteral(""))}) {
        QJsonObject object{{QStringLiteral("type"), 2}, {QStringLiteral("uuid"), kUuid}};
        if (!host.isNull())
            object.insert(QStringLiteral("host"), host);
        EXPECT_EQ(VHHostItem::fromJSON(json(object)), nullptr);
    }
    // "[]" is valid JSON but not an object, so parsing without an error is not enough.
    for (const QByteArray &bad : {QByteArray("[]"), QByteArray("\"x\""), QByteArray("{"), QByteArray()}) {
        VHError error;
        EXPECT_EQ(VHHostItem::fromJSON(bad, &error), nullptr);
        EXPECT_FALSE(error.isNull());
    }
}
