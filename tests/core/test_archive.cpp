/*
 * Holds the CBOR archive code to three promises: encoded values decode to equal ones, malformed or
 * excessive bytes give no value, and typed reads from a map fall back when the stored type
 * differs. Many inputs are raw hex, so those checks do not depend on the encoder.
 */
#include "VHArchive.h"

#include <QCborArray>
#include <QCborMap>
#include <gtest/gtest.h>

namespace {

// 0x81 opens an array of one element, so each such byte adds a level: depth 2 gives 81 81 00,
// which is [[0]].
QByteArray nestedArrays(int depth)
{
    return QByteArray(depth, '\x81') + QByteArray(1, '\x00'); // [[[...[0]...]]]
}

} // namespace

TEST(Archive, RoundTripsMapsArraysAndTextIncludingIndefiniteLengths)
{
    const QCborMap value{{QStringLiteral("KeyCode"), 36},
                         {QStringLiteral("ModifierFlags"), qint64(1) << 20},
                         {QStringLiteral("name"), QStringLiteral("\u00fcber")},
                         {QStringLiteral("list"), QCborArray{1, 2.5, true, nullptr, QByteArray("b")}}};
    const auto decoded = VHArchive::decode(VHArchive::encode(value));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->toMap(), value);

    // Indefinite-length map holding a chunked text: well-formed CBOR from other writers.
    const auto chunked = VHArchive::decode(QByteArray::fromHex("bf616b7f61616162ffff"));
    // bf opens the map, 61 6b is the key "k", and 7f opens a text with the chunks "a" and "b". The
    // first ff closes the text, the second the map.
    ASSERT_TRUE(chunked);
    EXPECT_EQ(chunked->toMap().value(QStringLiteral("k")).toString(), QStringLiteral("ab"));
}

TEST(Archive, RefusesMalformedDeepOrOversizedBytes)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // "truncated map" declares two pairs and holds one; "huge declared array" claims 2^64 - 1
    // elements and holds none. "oversized" is a well-formed byte string of 16 MiB plus five header
    // bytes, so its size is the ground for refusing it.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"trailing bytes", QByteArray::fromHex("0000")},
        {"stray break", QByteArray::fromHex("ff")},
        {"reserved info", QByteArray::fromHex("1c")},
        {"truncated map", QByteArray::fromHex("a2616101")},
        {"huge declared array", QByteArray::fromHex("9bffffffffffffffff")},
        {"huge declared text", QByteArray::fromHex("7affffffff616263")},
        {"invalid utf-8", QByteArray::fromHex("62c328")},
        {"key without value", QByteArray::fromHex("bf6161ff")},
        {"tag", QByteArray::fromHex("c100")},
        {"nested tags", QByteArray(1000, '\xc6') + QByteArray(1, '\x00')},
        {"too deep", nestedArrays(65)},
        {"far too deep", nestedArrays(200000)},
        {"deep indefinite", QByteArray(100000, '\x9f')},
        {"oversized", QByteArray(1, '\x5a') + QByteArray::fromHex("01000000") + QByteArray(16 * 1024 * 1024, 'x')},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(VHArchive::decode(c.bytes)) << c.name;
    // Together with the refusal at 65, this pins the depth limit to exactly 64.
    EXPECT_TRUE(VHArchive::decode(nestedArrays(64)));

    VHArchiveLimits small;
    small.maxBytes = 8;
    small.maxElements = 3;
    // The array itself counts as a value, so [1, 2] just reaches the limit of three.
    EXPECT_TRUE(VHArchive::decode(QByteArray::fromHex("820102"), small));
    EXPECT_FALSE(VHArchive::decode(QByteArray::fromHex("83010203"), small));   // four values
    EXPECT_FALSE(VHArchive::decode(QByteArray::fromHex("4900000000000000000000"), small)); // nine bytes
}

TEST(Archive, TypedReadsFallBackOnWrongTypes)
{
    const QCborMap map{{QStringLiteral("i"), 7},         {QStringLiteral("d"), 7.5},
                       {QStringLiteral("b"), true},      {QStringLiteral("s"), QStringLiteral("")},
                       {QStringLiteral("n"), nullptr}};
    EXPECT_EQ(VHArchive::integer(map, QStringLiteral("i")), 7);
    // 7.5 is not truncated to 7; the caller's fallback comes back.
    EXPECT_EQ(VHArchive::integer(map, QStringLiteral("d"), -1), -1);
    EXPECT_EQ(VHArchive::integer(map, QStringLiteral("b")), 0);
    EXPECT_TRUE(VHArchive::boolean(map, QStringLiteral("b")));
    EXPECT_FALSE(VHArchive::boolean(map, QStringLiteral("i")));
    // An empty text is not null, so callers can tell it from a missing or mistyped one.
    EXPECT_FALSE(VHArchive::string(map, QStringLiteral("s")).isNull());
    EXPECT_TRUE(VHArchive::string(map, QStringLiteral("n")).isNull());
    EXPECT_TRUE(VHArchive::string(map, QStringLiteral("i")).isNull());
    EXPECT_TRUE(VHArchive::string(map, QStringLiteral("missing")).isNull());
}
