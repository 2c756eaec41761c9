/*
 * Tests the item record by sending it through its forms (JSON, dictionary, CBOR archive,
 * clipboard, copy) and comparing what comes back with what went in. The helpers at the top build a
 * record or a three-level tree whose numbers differ from each other and compare two of them
 * property by property; the tests encode, decode and hand both sides to these helpers. Later
 * checks feed malformed input and look for null or default values, and others settle what a copy
 * or an update takes over and what it leaves alone.
 */
#include "VHArchive.h"
#include "VHClock.h"
#include "VHItem.h"
#include "VHUtils.h"

#include <QCborArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The object under this key in an item's data is the one that field(), setField() and
// removeField() work on.
const QString kFields = QStringLiteral("fields");

// A whole number far below 2^53, so the trip through the clock's double and back to an integer
// loses nothing.
qint64 fixedNow()
{
    return 700000123;
}

// Mixes a non-ASCII letter and quotes that JSON must escape with an array of objects and a bare
// integer next to the fields, so a form that drops, flattens or retypes nested values fails the
// comparison.
QJsonObject sampleData()
{
    return QJsonObject{
        {kFields, QJsonObject{{QStringLiteral("username"), QStringLiteral("anna")},
                              {QStringLiteral("password"), QStringLiteral("p\u00e4ss \"w\"")},
                              {QStringLiteral("url"), QStringLiteral("https://example.com/")}}},
        {QStringLiteral("customFields"), QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("pin")}}}},
        {QStringLiteral("fileSize"), 123456},
    };
}

// Gives each number its own offset from `base`, so a form that swaps two properties is noticed:
// base 10 yields sort index 11, created 12, modified 13 and so on up to last used 16.
VHItemPtr sampleItem(const QString &title, qint64 type, qint64 base)
{
    auto item = VHItem::create();
    item->setTitle(title);
    item->setType(type);
    item->setSortIndex(base + 1);
    item->setDateCreated(base + 2);
    item->setDateModified(base + 3);
    item->setDateTrashed(base + 4);
    item->setDateFavorited(base + 5);
    item->setDateLastUsed(base + 6);
    item->setData(sampleData());
    return item;
}

// Every property that the JSON, dictionary and archive forms carry.
void expectSameRecord(const VHItem &a, const VHItem &b)
{
    // Null is compared apart from the value, because QString's == holds a null and an empty string
    // to be equal.
    EXPECT_EQ(a.uuid(), b.uuid());
    EXPECT_EQ(a.uuid().isNull(), b.uuid().isNull());
    EXPECT_EQ(a.title(), b.title());
    EXPECT_EQ(a.title().isNull(), b.title().isNull());
    EXPECT_EQ(a.type(), b.type());
    EXPECT_EQ(a.sortIndex(), b.sortIndex());
    EXPECT_EQ(a.dateCreated(), b.dateCreated());
    EXPECT_EQ(a.dateModified(), b.dateModified());
    EXPECT_EQ(a.dateTrashed(), b.dateTrashed());
    EXPECT_EQ(a.dateFavorited(), b.dateFavorited());
    EXPECT_EQ(a.dateLastUsed(), b.dateLastUsed());
    // Checked beside data(), so that "no data" and "an empty object" stay two states even where
    // the returned objects compare equal.
    EXPECT_EQ(a.hasData(), b.hasData());
    EXPECT_EQ(a.data(), b.data());
}

// folder -> two items -> attachments, with parent links set the way loaders do.
VHItemPtr sampleTree()
{
    // Bases are 10 for the folder, 100 and 200 for the items, 1000 and 2000 for the attachments.
    // The child lists own the tree downwards while parent links are weak, so the caller must hold
    // on to the returned folder.
    auto folder = sampleItem(QStringLiteral("Web Logins"), 1, 10);
    for (int i = 0; i < 2; ++i) {
        auto item = sampleItem(QStringLiteral("Item %1").arg(i), 8001, 100 * (i + 1));
        for (int j = 0; j < 2; ++j) {
            auto attachment = sampleItem(QStringLiteral("photo%1.jpg").arg(j), 0, 1000 * (j + 1));
            attachment->setParentItem(item);
            item->childItems().append(attachment);
        }
        item->setParentItem(folder);
        folder->childItems().append(item);
    }
    return folder;
}

// Descends through both trees in step and expects no parent at any decoded level, since parent
// links are not part of the stored forms. The size check has to be an ASSERT: it leaves this call
// before the loop could index past the shorter list.
void expectSameTree(const VHItem &original, const VHItem &decoded)
{
    expectSameRecord(original, decoded);
    EXPECT_EQ(decoded.parentItem(), nullptr);
    ASSERT_EQ(original.childItems().size(), decoded.childItems().size());
    for (qsizetype i = 0; i < original.childItems().size(); ++i)
        expectSameTree(*original.childItems()[i], *decoded.childItems()[i]);
}

} // namespace

TEST(Item, NewItemHasUuidFreshDataAndEqualCreationDates)
{
    // The clock has to be set before the item is made, because both creation dates are taken at
    // that moment.
    VHManualClock clock;
    clock.setSecondsSinceReferenceDate(double(fixedNow()));
    auto item = VHItem::itemWithTitle(QStringLiteral("Bank"), 1001);
    EXPECT_TRUE(VHUtils::isCanonicalUUID(item->uuid()));
    EXPECT_NE(item->uuid(), VHItem::create()->uuid());
    EXPECT_EQ(item->title(), QStringLiteral("Bank"));
    EXPECT_EQ(item->type(), 1001);
    EXPECT_EQ(item->sortIndex(), 0);
    EXPECT_EQ(item->dateCreated(), fixedNow());
    EXPECT_EQ(item->dateModified(), fixedNow());
    EXPECT_EQ(item->dateTrashed() + item->dateFavorited() + item->dateLastUsed(), 0);
    // A new item starts with an empty "fields" object instead of no data at all. The extra
    // parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(item->data(), (QJsonObject{{kFields, QJsonObject()}}));
    EXPECT_TRUE(item->childItems().isEmpty());
    EXPECT_FALSE(item->isNewItem());
    EXPECT_TRUE(VHItem::create()->title().isNull());
}

TEST(Item, NowCountsWholeSecondsSince2001)
{
    // Reading the system time on both sides of the call allows for a second that ticks over in
    // between. The offset is the time from 1970 to 2001: 11323 days of 86400 seconds make
    // 978307200.
    const qint64 before = QDateTime::currentSecsSinceEpoch() - 978307200;
    const qint64 now = VHItem::now();
    const qint64 after = QDateTime::currentSecsSinceEpoch() - 978307200;
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
    // Confirms the offset itself by the calendar, so that the bounds above do not rest on a
    // mistyped constant.
    EXPECT_EQ(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch(), 978307200);
}

TEST(Item, JsonRoundTripKeepsEveryMemberAndDataStaysEditable)
{
    auto item = sampleItem(QStringLiteral("T\u00eftle \"quoted\""), 1001, 1);
    // This is 9007199254740993; passed through a double it would come back as 9007199254740992, so
    // the test fails if the writer or the reader takes that way.
    item->setDateLastUsed((qint64(1) << 53) + 1); // beyond a double's exact range
    item->setDateTrashed(-5);
    VHError error;
    const QByteArray json = item->toJSON(&error);
    ASSERT_FALSE(json.isEmpty());
    auto read = VHItem::fromJSON(json, &error);
    ASSERT_TRUE(read);
    expectSameRecord(*item, *read);

    // Editing the decoded item must change that one field, leave its neighbour alone and not reach
    // the item it was written from.
    read->setField(QStringLiteral("password"), QStringLiteral("changed"));
    EXPECT_EQ(read->field(QStringLiteral("password")).toString(), QStringLiteral("changed"));
    EXPECT_EQ(read->field(QStringLiteral("username")).toString(), QStringLiteral("anna"));
    EXPECT_EQ(item->field(QStringLiteral("password")).toString(), QStringLiteral("p\u00e4ss \"w\""));
}

TEST(Item, JsonOfItemWithoutTitleOrDataHoldsSevenIntegersAndUuid)
{
    auto item = VHItem::create();
    // With neither title nor data, both members must be missing from the output, not written as
    // null.
    item->clearData();
    const QJsonObject written = QJsonDocument::fromJson(item->toJSON()).object();
    QStringList keys = written.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("dateCreated"), QStringLiteral("dateFavorited"),
                                 QStringLiteral("dateLastUsed"), QStringLiteral("dateModified"),
                                 QStringLiteral("dateTrashed"), QStringLiteral("sortIndex"),
                                 QStringLiteral("type"), QStringLiteral("uuid")}));
    EXPECT_EQ(written.value(QStringLiteral("uuid")).toString(), item->uuid());
    EXPECT_TRUE(written.value(QStringLiteral("type")).isDouble());
}

TEST(Item, RecordWithoutUuidOrDataWorksEverywhere)
{
    // An empty object is a valid record. The reader leaves the uuid null and does not make one up,
    // unlike create().
    auto item = VHItem::fromJSON("{}");
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->uuid().isNull());
    EXPECT_TRUE(item->title().isNull());
    EXPECT_FALSE(item->hasData());
    EXPECT_EQ(item->type(), 0);
    EXPECT_EQ(item->dateCreated() + item->dateModified() + item->dateLastUsed(), 0);

    EXPECT_TRUE(item->fields().isEmpty());
    EXPECT_TRUE(item->field(QStringLiteral("password")).isUndefined());
    // Removing a field from an item without data must not bring an empty data object into being as
    // a side effect.
    item->removeField(QStringLiteral("password"));
    EXPECT_FALSE(item->hasData());
    EXPECT_FALSE(item->toDictionary().contains(QStringLiteral("uuid")));
    EXPECT_TRUE(VHItem::fromJSON(item->toJSON()));
    auto decoded = VHItem::fromArchiveData(item->archiveData());
    ASSERT_TRUE(decoded);
    expectSameRecord(*item, *decoded);
    expectSameRecord(*item, *item->copy());
    EXPECT_TRUE(item->description().endsWith(QStringLiteral("<(null)>")));

    // The first setField() creates both the data and its "fields" object.
    item->setField(QStringLiteral("note"), QStringLiteral("kept"));
    EXPECT_EQ(item->data(), (QJsonObject{{kFields, QJsonObject{{QStringLiteral("note"), QStringLiteral("kept")}}}}));
}

TEST(Item, JsonReaderRejectsNonObjectsAndIgnoresWrongTypedMembers)
{
    // Covers text that is no JSON, empty input, a truncated object, and valid JSON whose top level
    // is not an object. The error is declared inside the loop, so what one input left behind
    // cannot satisfy the checks for the next.
    for (const QByteArray &bad : {QByteArray("not json"), QByteArray(""), QByteArray("[1,2]"),
                                  QByteArray("\"text\""), QByteArray("42"), QByteArray("null"),
                                  QByteArray("{\"type\":1")}) {
        VHError error;
        EXPECT_EQ(VHItem::fromJSON(bad, &error), nullptr) << bad.constData();
        EXPECT_EQ(error.domain, QStringLiteral("NSCocoaErrorDomain")) << bad.constData();
        EXPECT_FALSE(error.description.isEmpty());
    }

    // Numbers lose their fraction towards zero (12.9 gives 12, -3.7 gives -3). Strings are not
    // converted, not even "5", and 1e300 does not fit 64 bits, so these read as 0, as do true and
    // null. Wrongly typed uuid, title and data count as absent, and the record as a whole is still
    // accepted.
    auto item = VHItem::fromJSON(R"({"type":"abc","sortIndex":12.9,"dateCreated":true,"dateModified":-3.7,
        "dateTrashed":1e300,"dateFavorited":null,"dateLastUsed":"5",
        "uuid":5,"title":{"a":1},"data":[1]})");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->type(), 0);
    EXPECT_EQ(item->sortIndex(), 12);
    EXPECT_EQ(item->dateCreated(), 0);
    EXPECT_EQ(item->dateModified(), -3);
    EXPECT_EQ(item->dateTrashed(), 0);
    EXPECT_EQ(item->dateFavorited(), 0);
    EXPECT_EQ(item->dateLastUsed(), 0);
    EXPECT_TRUE(item->uuid().isNull());
    EXPECT_TRUE(item->title().isNull());
    EXPECT_FALSE(item->hasData());

    // An empty title that was written stays empty and must not turn into the null that stands for
    // a missing one.
    auto empty = VHItem::fromJSON(R"({"title":"","data":{"fields":[]}})");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->title().isNull());
    EXPECT_TRUE(empty->title().isEmpty());
    EXPECT_TRUE(empty->fields().isEmpty()); // "fields" that is not an object reads as none
}

TEST(Item, DictionaryFormMatchesJsonAndUpdateKeepsIdentity)
{
    auto item = sampleItem(QStringLiteral("Mail"), 1001, 7);
    EXPECT_EQ(item->toDictionary(), QJsonDocument::fromJson(item->toJSON()).object());

    // The target gets a parent, a child and the new-item flag, which a dictionary does not carry,
    // to show that an update leaves them alone. The dictionary does hold the source's uuid, and
    // that must not be taken over. `parent` has to stay in scope, as the target refers to it
    // weakly.
    auto parent = VHItem::create();
    auto target = VHItem::create();
    target->setParentItem(parent);
    target->childItems().append(VHItem::create());
    target->setNewItem(true);
    const QString uuid = target->uuid();
    target->updateFromDictionary(item->toDictionary());
    EXPECT_EQ(target->uuid(), uuid);
    EXPECT_EQ(target->parentItem(), parent);
    EXPECT_EQ(target->childItems().size(), 1);
    EXPECT_TRUE(target->isNewItem());
    EXPECT_EQ(target->title(), item->title());
    EXPECT_EQ(target->data(), item->data());
    EXPECT_EQ(target->dateLastUsed(), item->dateLastUsed());

    // An update replaces the content and does not merge it: whatever the dictionary lacks is
    // reset. The dates go to 0 and the data goes away, while the title becomes empty but not null,
    // in contrast to fromJSON(), where a missing title reads as null.
    target->updateFromDictionary(QJsonObject{{QStringLiteral("type"), 5001}});
    EXPECT_EQ(target->uuid(), uuid);
    EXPECT_EQ(target->type(), 5001);
    EXPECT_FALSE(target->title().isNull());
    EXPECT_TRUE(target->title().isEmpty());
    EXPECT_FALSE(target->hasData());
    EXPECT_EQ(target->dateCreated(), 0);
}

TEST(Item, ArchiveCarriesTwoLevelsOfChildrenWithoutParentLinks)
{
    auto folder = sampleTree();
    // Puts the two absent states, no data and a null title, at the deepest level, so they are
    // tested through the recursion as well.
    folder->childItems()[1]->childItems()[0]->clearData();
    folder->childItems()[1]->childItems()[1]->setTitle(QString());
    auto decoded = VHItem::fromArchiveData(folder->archiveData());
    ASSERT_TRUE(decoded);
    expectSameTree(*folder, *decoded);

    // The archive is a plain CBOR map with the documented keys.
    const QCborMap archive = VHArchive::decode(folder->archiveData())->toMap();
    // Numbers are stored as CBOR integers, so they need no detour through a double.
    EXPECT_TRUE(archive.value(QStringLiteral("type")).isInteger());
    EXPECT_TRUE(archive.value(QStringLiteral("uuid")).isString());
    EXPECT_TRUE(archive.value(QStringLiteral("data")).isMap());
    EXPECT_EQ(archive.value(QStringLiteral("childItems")).toArray().size(), 2);
}

TEST(Item, ClipboardOffersOneTypeAndCarriesOneOrSeveralItems)
{
    EXPECT_EQ(VHItem::pasteboardType(), QStringLiteral("com.varnhollow.VHItem"));
    auto folder = sampleTree();
    // mimeData() hands over a raw pointer that the caller owns here, hence the unique_ptr.
    std::unique_ptr<QMimeData> single(folder->mimeData());
    EXPECT_EQ(single->formats(), QStringList{VHItem::pasteboardType()});
    auto pasted = VHItem::fromMimeData(single.get());
    ASSERT_TRUE(pasted);
    expectSameTree(*folder, *pasted);

    // These items have the folder as parent, yet each arrives without one, which expectSameTree()
    // checks.
    std::unique_ptr<QMimeData> several(VHItem::mimeData(folder->childItems()));
    const VHItemList items = VHItem::listFromMimeData(several.get());
    ASSERT_EQ(items.size(), 2);
    expectSameTree(*folder->childItems()[0], *items[0]);
    expectSameTree(*folder->childItems()[1], *items[1]);

    QMimeData other;
    other.setText(QStringLiteral("plain"));
    EXPECT_EQ(VHItem::fromMimeData(&other), nullptr);
    EXPECT_EQ(VHItem::fromMimeData(nullptr), nullptr);
    // The length is given because the text contains a zero byte; without it QByteArray would stop
    // there and hold one byte instead of nine. The type is now present, so the refusal has to come
    // from decoding.
    other.setData(VHItem::pasteboardType(), QByteArray("\xff\x00garbage", 9));
    EXPECT_EQ(VHItem::fromMimeData(&other), nullptr);
    EXPECT_TRUE(VHItem::listFromMimeData(&other).isEmpty());
}

TEST(Item, HostileArchivesGiveNullOrDefaultsNeverACrash)
{
    // Cuts the archive at every length from 0 to one byte short, and then adds a byte: an archive
    // must be complete and must end where its map ends.
    const QByteArray valid = sampleTree()->archiveData();
    for (qsizetype length = 0; length < valid.size(); ++length)
        ASSERT_EQ(VHItem::fromArchiveData(valid.left(length)), nullptr) << "prefix " << length;
    EXPECT_EQ(VHItem::fromArchiveData(valid + '\0'), nullptr);

    // Children nested past any real tree, and a child that is not an item.
    QCborMap deep;
    // Wraps a map 70 times, which makes 71 maps inside each other. The already decoded map is
    // refused too, so the depth limit also holds where no bytes are parsed. The 20 wraps further
    // down must still pass, which puts the limit somewhere between the two.
    for (int i = 0; i < 70; ++i)
        deep = QCborMap{{QStringLiteral("childItems"), QCborArray{deep}}};
    EXPECT_EQ(VHItem::fromArchiveData(VHArchive::encode(deep)), nullptr);
    EXPECT_EQ(VHItem::fromArchive(deep), nullptr);
    QCborMap nested;
    for (int i = 0; i < 20; ++i)
        nested = QCborMap{{QStringLiteral("childItems"), QCborArray{nested}}};
    EXPECT_TRUE(VHItem::fromArchiveData(VHArchive::encode(nested)));
    // The empty map alone would be a valid child; the 5 beside it makes the whole archive fail
    // instead of being skipped.
    const QCborMap badChild{{QStringLiteral("childItems"), QCborArray{QCborMap(), 5}}};
    EXPECT_EQ(VHItem::fromArchiveData(VHArchive::encode(badChild)), nullptr);

    for (const QCborValue &notAnItem : {QCborValue(QCborArray{1, 2}), QCborValue(QStringLiteral("x")),
                                        QCborValue(7), QCborValue(nullptr)})
        EXPECT_EQ(VHItem::fromArchiveData(VHArchive::encode(notAnItem)), nullptr);
    EXPECT_EQ(VHItem::fromArchiveData(QByteArray(16 * 1024 * 1024 + 1, '\x00')), nullptr);

    // Wrongly typed members fall back to defaults as in JSON, with one difference: a fractional
    // number reads as 0 here and is not truncated. A "childItems" that is no array means no
    // children, whereas an array with a bad entry is refused.
    const QCborMap wrongTypes{{QStringLiteral("type"), QStringLiteral("abc")},
                              {QStringLiteral("dateCreated"), 1.5},
                              {QStringLiteral("uuid"), 5},
                              {QStringLiteral("title"), QByteArray("bytes")},
                              {QStringLiteral("data"), QCborArray{1}},
                              {QStringLiteral("childItems"), QStringLiteral("none")}};
    auto item = VHItem::fromArchiveData(VHArchive::encode(wrongTypes));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->type(), 0);
    EXPECT_EQ(item->dateCreated(), 0);
    EXPECT_TRUE(item->uuid().isNull());
    EXPECT_TRUE(item->title().isNull());
    EXPECT_FALSE(item->hasData());
    EXPECT_TRUE(item->childItems().isEmpty());
}

TEST(Item, CopyIsIndependentOfTheOriginal)
{
    auto parent = VHItem::create();
    auto item = sampleItem(QStringLiteral("Original"), 1001, 3);
    item->setParentItem(parent);
    item->childItems().append(VHItem::create());
    item->setNewItem(true);
    item->setCached(true);

    // A copy keeps the uuid and the parent but starts without children and with both flags off.
    auto copy = item->copy();
    expectSameRecord(*item, *copy);
    EXPECT_EQ(copy->parentItem(), parent);
    EXPECT_TRUE(copy->childItems().isEmpty());
    EXPECT_FALSE(copy->isNewItem());
    EXPECT_FALSE(copy->isCached());

    // Edits go both ways, copy first and then original, so shared data would show whichever side
    // is written to.
    copy->setField(QStringLiteral("password"), QStringLiteral("copy's"));
    copy->setDataValue(QStringLiteral("passwordHistory"), QJsonArray{QStringLiteral("old")});
    item->setField(QStringLiteral("username"), QStringLiteral("original's"));
    EXPECT_EQ(item->field(QStringLiteral("password")).toString(), QStringLiteral("p\u00e4ss \"w\""));
    EXPECT_TRUE(item->dataValue(QStringLiteral("passwordHistory")).isUndefined());
    EXPECT_EQ(copy->field(QStringLiteral("username")).toString(), QStringLiteral("anna"));
}

TEST(Item, UpdateFromItemTakesContentEmptiesChildrenKeepsIdentity)
{
    auto parent = VHItem::create();
    auto target = VHItem::create();
    target->setParentItem(parent);
    target->childItems().append(VHItem::create());
    target->setCached(true);
    const QString uuid = target->uuid();
    auto source = sampleItem(QStringLiteral("Fresh"), 9001, 50);

    // Unlike updateFromDictionary(), this empties the child list; uuid, parent and cached flag
    // stay.
    target->updateFromItem(*source);
    EXPECT_EQ(target->uuid(), uuid);
    EXPECT_EQ(target->parentItem(), parent);
    EXPECT_TRUE(target->isCached());
    EXPECT_TRUE(target->childItems().isEmpty());
    EXPECT_EQ(target->title(), source->title());
    EXPECT_EQ(target->data(), source->data());
    EXPECT_EQ(target->dateFavorited(), source->dateFavorited());

    target->setField(QStringLiteral("url"), QStringLiteral("changed"));
    EXPECT_EQ(source->field(QStringLiteral("url")).toString(), QStringLiteral("https://example.com/"));
    // Updating an item from itself must keep its content. Code that cleared the target before
    // reading the source would lose it here.
    target->updateFromItem(*target);
    EXPECT_EQ(target->field(QStringLiteral("url")).toString(), QStringLiteral("changed"));
}

TEST(Item, ParentLinkIsWeak)
{
    // The parent's list holds the child strongly, so a strong link back would form a cycle that is
    // never freed. When the inner block ends, the parent goes and the child's link must read as
    // null, not dangle.
    auto child = VHItem::create();
    {
        auto parent = VHItem::create();
        parent->childItems().append(child);
        child->setParentItem(parent);
        EXPECT_EQ(child->parentItem(), parent);
    }
    EXPECT_EQ(child->parentItem(), nullptr);
}
