// What an in-app drag carries, and how a drop reads it back.
#include "VHArchive.h"
#include "VHItemDragData.h"
#include "VHTypes.h"

#include <QCborArray>
#include <QCborMap>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

using Entry = VHItemDragData::Entry;

// Encodes a list of dragged entries into mime data and decodes it again, then feeds decode()
// damaged and foreign data. An entry survives the trip with its uuid, type, favourite flag and
// place in the list. Decoding is all or nothing: an empty list is the answer to whatever cannot be
// read in full, so a drop handler has one case to check.
TEST(ItemDragData, CarriesUuidsTypesAndFavoritesInDragOrderUnderOneType)
{
    const VHItemDragData::Entries dragged{
        {QStringLiteral("8C4E1C6A-0000-4000-8000-000000000002"), VHItemTypeImages, true},
        {QStringLiteral("8C4E1C6A-0000-4000-8000-000000000001"), VHItemTypeWebLogin},
        {QStringLiteral("8C4E1C6A-0000-4000-8000-000000000003"), VHFolderTypeNotes},
    };
    // The caller owns the mime data that encode() returns.
    std::unique_ptr<QMimeData> mime(VHItemDragData::encode(dragged));
    // One format only: no text form that another program would paste.
    EXPECT_EQ(mime->formats(), QStringList{QStringLiteral("com.varnhollow.VHItem")});
    EXPECT_EQ(VHItemDragData::decode(mime.get()), dragged);

    // Each entry holds its uuid and type, and the favourite its flag, nothing else.
    const std::optional<QCborValue> wire = VHArchive::decode(mime->data(VHItemDragData::mimeType()));
    ASSERT_TRUE(wire && wire->isArray());
    const QList<QCborValue> plain{QStringLiteral("uuid"), QStringLiteral("type")};
    const QList<QCborValue> favorite{QStringLiteral("uuid"), QStringLiteral("type"), QStringLiteral("favorite")};
    // The flag is written only when it is true, so the second and third entries have two keys and
    // the first has three. The lists are compared in order, which fixes the order of the keys too.
    for (qsizetype i = 0; i < wire->toArray().size(); ++i)
        EXPECT_EQ(wire->toArray().at(i).toMap().keys(), dragged.at(i).favorite ? favorite : plain);

    // A record without a uuid could not be found again at the drop.
    std::unique_ptr<QMimeData> partial(VHItemDragData::encode({{QString(), VHItemTypeNote}, dragged.first()}));
    // The entry has to be left out while encoding. Had it been written, decode() would refuse the
    // whole list for its empty uuid, and the good entry would be lost with it.
    EXPECT_EQ(VHItemDragData::decode(partial.get()), VHItemDragData::Entries{dragged.first()});
}

TEST(ItemDragData, AnythingMalformedIsRefusedWhole)
{
    // A valid entry, placed beside a bad one in some cases to show that one bad element takes the
    // good ones down with it.
    const QCborMap good{{QStringLiteral("uuid"), QStringLiteral("A")}, {QStringLiteral("type"), 1001}};
    struct Case
    {
        const char *what;
        // Where raw bytes are given, the length is passed along, because the zero byte inside
        // would otherwise end the string after one byte.
        QByteArray bytes;
    };
    const Case cases[] = {
        {"not CBOR", QByteArray("\xff\x00garbage", 9)},
        {"a map, not an array", VHArchive::encode(good)},
        {"an element that is no map", VHArchive::encode(QCborArray{good, 7})},
        {"a uuid that is no text", VHArchive::encode(QCborArray{QCborMap{{QStringLiteral("uuid"), 5}, {QStringLiteral("type"), 1001}}})},
        {"a type that is no integer", VHArchive::encode(QCborArray{QCborMap{{QStringLiteral("uuid"), QStringLiteral("A")}, {QStringLiteral("type"), QStringLiteral("1001")}}})},
        {"a favourite flag that is no boolean", VHArchive::encode(QCborArray{QCborMap{{QStringLiteral("uuid"), QStringLiteral("A")}, {QStringLiteral("type"), 1001}, {QStringLiteral("favorite"), 1}}})},
        {"no type", VHArchive::encode(QCborArray{QCborMap{{QStringLiteral("uuid"), QStringLiteral("A")}}})},
        {"an empty uuid", VHArchive::encode(QCborArray{good, QCborMap{{QStringLiteral("uuid"), QString()}, {QStringLiteral("type"), 1}}})},
        {"an overlong uuid", VHArchive::encode(QCborArray{QCborMap{{QStringLiteral("uuid"), QString(4096, QLatin1Char('A'))}, {QStringLiteral("type"), 1}}})},
        {"nested too deep", VHArchive::encode(QCborArray{QCborMap{{QStringLiteral("uuid"), QCborArray{QCborArray{}}}, {QStringLiteral("type"), 1}}})},
    };
    for (const Case &c : cases) {
        QMimeData mime;
        mime.setData(VHItemDragData::mimeType(), c.bytes);
        // canDecode() goes by the format name alone and accepts even damaged bytes. A true answer
        // therefore does not promise that decode() will return entries.
        EXPECT_TRUE(VHItemDragData::canDecode(&mime)) << c.what;
        EXPECT_TRUE(VHItemDragData::decode(&mime).isEmpty()) << c.what;
    }

    QMimeData foreign;
    // A plain text uuid is not taken for a drag of ours, even though it looks like one.
    foreign.setText(QStringLiteral("8C4E1C6A-0000-4000-8000-000000000001"));
    EXPECT_FALSE(VHItemDragData::canDecode(&foreign));
    EXPECT_TRUE(VHItemDragData::decode(&foreign).isEmpty());
    // Null mime data is allowed and counts as nothing dragged.
    EXPECT_TRUE(VHItemDragData::decode(nullptr).isEmpty());
}
