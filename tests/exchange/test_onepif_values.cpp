/*
 * Checks the converters in VH1PifValues that turn single JSON values into dates, text and labels,
 * mostly through tables of input and expected output. Dates are compared as seconds counted from
 * the start of 2001, with reference giving the expected number for a calendar day. Unusable input
 * yields an empty optional or a null string, except that countryName hands back what it does not
 * recognise.
 */
#include "OnePifTestSupport.h"
#include "VH1PifValues.h"

#include <QJsonValue>
#include <gtest/gtest.h>

#include <optional>

using OnePif::reference;

namespace {

// The kind picks the parsing rule, so the same text can be valid in one row and refused in
// another, as "201803" is under the unknown kind.
struct DateCase
{
    const char *what;
    QJsonValue value;
    VH1PifValues::DateKind kind;
    // Empty means the value must be refused. A plain 0 could not say that, because it is itself a
    // valid date, the start of 2001.
    std::optional<double> expected;
};

} // namespace

TEST(OnePifValues, DateConverterTable)
{
    const double march2018 = reference(2018, 3, 1);
    // Unix seconds are shifted by 978307200, the distance from 1970 to 2001, so 978307200.25
    // becomes 0.25 and earlier dates come out negative. That kind takes numbers or numeric text,
    // while year-month takes only text of exactly six digits with a real month and gives the first
    // day of it. Year-month-day allows single digits but checks the calendar, so 30 February is
    // refused.
    const DateCase cases[] = {
        { "year-month text", QStringLiteral("201803"), VH1PifValues::YearMonth, march2018 },
        { "year-month of December", QStringLiteral("202712"), VH1PifValues::YearMonth,
            reference(2027, 12, 1) },
        { "year-month too short", QStringLiteral("2018"), VH1PifValues::YearMonth, std::nullopt },
        { "year-month too long", QStringLiteral("2018031"), VH1PifValues::YearMonth, std::nullopt },
        { "year-month with month 13", QStringLiteral("201813"), VH1PifValues::YearMonth, std::nullopt },
        { "year-month not digits", QStringLiteral("2018ab"), VH1PifValues::YearMonth, std::nullopt },
        { "year-month as a number", QJsonValue(201803), VH1PifValues::YearMonth, std::nullopt },
        { "unix seconds number", QJsonValue(1514764800), VH1PifValues::UnixSeconds, reference(2018, 1, 1) },
        { "unix seconds text", QStringLiteral("1514764800"), VH1PifValues::UnixSeconds,
            reference(2018, 1, 1) },
        { "unix seconds with fraction", QJsonValue(978307200.25), VH1PifValues::UnixSeconds, 0.25 },
        { "before 1970", QJsonValue(-86400), VH1PifValues::UnixSeconds, reference(1969, 12, 31) },
        { "unix seconds not a number", QStringLiteral("soon"), VH1PifValues::UnixSeconds, std::nullopt },
        { "unix seconds empty text", QStringLiteral(""), VH1PifValues::UnixSeconds, std::nullopt },
        { "unix seconds out of range", QJsonValue(1e300), VH1PifValues::UnixSeconds, std::nullopt },
        { "unix seconds of a list", QJsonValue(QJsonValue::Array), VH1PifValues::UnixSeconds, std::nullopt },
        { "day with leading zeros", QStringLiteral("2019-05-01"), VH1PifValues::YearMonthDay,
            reference(2019, 5, 1) },
        { "day without leading zeros", QStringLiteral("2019-5-1"), VH1PifValues::YearMonthDay,
            reference(2019, 5, 1) },
        { "day before 2001", QStringLiteral("1980-7-14"), VH1PifValues::YearMonthDay,
            reference(1980, 7, 14) },
        { "month name", QStringLiteral("May"), VH1PifValues::YearMonthDay, std::nullopt },
        { "day that does not exist", QStringLiteral("2019-2-30"), VH1PifValues::YearMonthDay, std::nullopt },
        { "day with extra text", QStringLiteral("2019-5-1x"), VH1PifValues::YearMonthDay, std::nullopt },
        { "day missing", QStringLiteral("2019-5-"), VH1PifValues::YearMonthDay, std::nullopt },
        { "absent value", QJsonValue(QJsonValue::Undefined), VH1PifValues::YearMonthDay, std::nullopt },
        { "unknown kind", QStringLiteral("201803"), VH1PifValues::DateKind(4), std::nullopt },
    };
    // Two optionals are equal when both are empty or both hold exactly the same double; no
    // tolerance is applied.
    for (const DateCase &c : cases)
        EXPECT_EQ(VH1PifValues::date(c.value, c.kind), c.expected) << c.what;
}

TEST(OnePifValues, TextFormWritesWholeNumbersWithoutFraction)
{
    EXPECT_EQ(VH1PifValues::textForm(QJsonValue(201803)), QStringLiteral("201803"));
    EXPECT_EQ(VH1PifValues::textForm(QJsonValue(2019.0)), QStringLiteral("2019"));
    // A number this long would turn into exponent form under Qt's default six-digit formatting, so
    // whole numbers need to be written out in full.
    EXPECT_EQ(VH1PifValues::textForm(QJsonValue(-315532800)), QStringLiteral("-315532800"));
    EXPECT_EQ(VH1PifValues::textForm(QJsonValue(1.5)), QStringLiteral("1.5"));
    // Text passes through untouched, so the leading zero stays.
    EXPECT_EQ(VH1PifValues::textForm(QStringLiteral("05")), QStringLiteral("05"));
    EXPECT_TRUE(VH1PifValues::textForm(QJsonValue(true)).isNull());
    EXPECT_TRUE(VH1PifValues::textForm(QJsonValue(QJsonValue::Undefined)).isNull());
}

TEST(OnePifValues, CapitalizedLabels)
{
    // Only a space starts a new word, so the letter after the apostrophe in "o'neil's" stays
    // small. The rest of each word is lowered, which turns "PIN" into "Pin", and repeated or
    // leading spaces are kept.
    const std::pair<const char *, const char *> cases[] = {
        { "account PIN", "Account Pin" },
        { "credit limit", "Credit Limit" },
        { "PERMIT number", "Permit Number" },
        { "  two  spaces", "  Two  Spaces" },
        { "o'neil's site", "O'neil's Site" },
        { "", "" },
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(VH1PifValues::capitalized(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(OnePifValues, SexMapsOnlyTheWordsItNames)
{
    EXPECT_EQ(VH1PifValues::sex(QStringLiteral("male")), QStringLiteral("Male"));
    EXPECT_EQ(VH1PifValues::sex(QStringLiteral("MALE")), QStringLiteral("Male"));
    EXPECT_EQ(VH1PifValues::sex(QStringLiteral("Female")), QStringLiteral("Female"));
    EXPECT_TRUE(VH1PifValues::sex(QStringLiteral("x")).isNull());
    // The result must be null and not merely empty, so empty input is not simply handed back.
    EXPECT_TRUE(VH1PifValues::sex(QStringLiteral("")).isNull());
    EXPECT_TRUE(VH1PifValues::sex(QJsonValue(1)).isNull());
}

TEST(OnePifValues, CountryNames)
{
    EXPECT_EQ(VH1PifValues::countryName(QStringLiteral("us")), QStringLiteral("United States"));
    EXPECT_EQ(VH1PifValues::countryName(QStringLiteral("DE")), QStringLiteral("Germany"));
    // An unknown code comes back exactly as given, not even upper-cased, so a country written out
    // in full, like the one below, survives too.
    EXPECT_EQ(VH1PifValues::countryName(QStringLiteral("zz")), QStringLiteral("zz"));
    EXPECT_EQ(VH1PifValues::countryName(QStringLiteral("Atlantis")), QStringLiteral("Atlantis"));
}
