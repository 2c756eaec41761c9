#include "VHLastPassCsv.h"
#include "VHLastPassDate.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct CsvCase
{
    const char *name;
    QByteArray input;
    VHLastPassCsv::Records records; // expected when `error` is 0
    qint64 error = 0;
    QString errorLineText = {}; // text the error must mention
};

TEST(LastPassCsv, ReadsTheCsvThatExportsReallyHold)
{
    const QList<CsvCase> cases = {
        { "LF line ends", "a,b\nc,d\n", { { u"a"_s, u"b"_s }, { u"c"_s, u"d"_s } } },
        { "CRLF line ends leave no carriage return in the last field", "a,fav\r\nc,1\r\n",
            { { u"a"_s, u"fav"_s }, { u"c"_s, u"1"_s } } },
        { "a lone CR ends a record too", "a,b\rc,d", { { u"a"_s, u"b"_s }, { u"c"_s, u"d"_s } } },
        { "a byte-order mark is dropped", "\xEF\xBB\xBFurl,fav\n", { { u"url"_s, u"fav"_s } } },
        { "an empty quoted field is empty", "\"\",x,\"\"\n", { { u""_s, u"x"_s, u""_s } } },
        { "a doubled quote inside quotes is one quote", "\"say \"\"hi\"\"\",b\n",
            { { u"say \"hi\""_s, u"b"_s } } },
        { "quoted commas and line breaks stay in the field", "\"a,b\nc\",d\n", { { u"a,b\nc"_s, u"d"_s } } },
        { "a quoted CRLF comes back as LF", "\"a\r\nb\",c\r\n", { { u"a\nb"_s, u"c"_s } } },
        { "the last record needs no line end", "a,b\nc,d", { { u"a"_s, u"b"_s }, { u"c"_s, u"d"_s } } },
        { "blank lines hold no record", "\n\na,b\r\n\r\n\nc\n\n", { { u"a"_s, u"b"_s }, { u"c"_s } } },
        { "a trailing comma ends with an empty field", "a,\n", { { u"a"_s, u""_s } } },
        { "a record of one empty quoted field is kept", "\"\"\n", { { u""_s } } },
        { "a quote inside an unquoted field is a character", "a\"b,c\n", { { u"a\"b"_s, u"c"_s } } },
        { "text after a closing quote stays with the field", "\"a\"b,c\n", { { u"ab"_s, u"c"_s } } },
        { "UTF-8 text is read as such", "zo\xC3\xAB,\xE2\x82\xAC\n", { { u"zoë"_s, u"€"_s } } },
        { "nothing at all", "", {} },
        { "a quote that is never closed fails", "a,b\n\"c,d\ne,f\n", {}, VHLastPassCsv::UnterminatedQuote,
            u"line 2"_s },
        { "a quote as the very last character fails", "a,b\nc,\"", {}, VHLastPassCsv::UnterminatedQuote,
            u"line 2"_s },
        { "bytes that are not UTF-8 fail", "a,b\nc,\xE9t\xE9\n", {}, VHLastPassCsv::InvalidUtf8,
            u"line 2"_s },
        { "a sequence cut off at the end fails", "a,b\nc,\xE2\x82", {}, VHLastPassCsv::InvalidUtf8,
            u"line 2"_s },
        { "an overlong encoding fails", "\xC0\xAF\n", {}, VHLastPassCsv::InvalidUtf8, u"line 1"_s },
    };
    for (const CsvCase &c : cases) {
        SCOPED_TRACE(c.name);
        VHError error;
        const std::optional<VHLastPassCsv::Records> records = VHLastPassCsv::parse(c.input, &error);
        if (c.error == 0) {
            ASSERT_TRUE(records.has_value()) << error.toString().toStdString();
            EXPECT_EQ(*records, c.records);
        } else {
            EXPECT_FALSE(records.has_value());
            EXPECT_EQ(error.domain, VHLastPassCsv::errorDomain());
            EXPECT_EQ(error.code, c.error);
            EXPECT_TRUE(error.description.contains(c.errorLineText)) << error.description.toStdString();
        }
    }
}

double day(int year, int month, int dayOfMonth)
{
    const QDateTime midnight(QDate(year, month, dayOfMonth), QTime(0, 0), QTimeZone::utc());
    return double(midnight.toSecsSinceEpoch() - 978307200);
}

// Runs a test with German as the desktop's language, in Qt and in the C library.
class GermanDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = QLocale();
        m_lcTime = qgetenv("LC_TIME");
        m_lang = qgetenv("LANG");
        qputenv("LC_TIME", "de_DE.UTF-8");
        qputenv("LANG", "de_DE.UTF-8");
        std::setlocale(LC_ALL, "");
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void TearDown() override
    {
        QLocale::setDefault(m_saved);
        qputenv("LC_TIME", m_lcTime);
        qputenv("LANG", m_lang);
        std::setlocale(LC_ALL, "C");
    }

private:
    QLocale m_saved;
    QByteArray m_lcTime;
    QByteArray m_lang;
};

TEST_F(GermanDesktop, ReadsMonthsInEnglishAndInTheUsersLanguage)
{
    const QDate today(2026, 6, 1);
    const struct
    {
        QString text;
        std::optional<double> date;
    } cases[] = {
        { u"January,15,2020"_s, day(2020, 1, 15) },
        { u"Jan,15,2020"_s, day(2020, 1, 15) },
        { u"DECEMBER,24,2023"_s, day(2023, 12, 24) },
        { u"Sep,1,2021"_s, day(2021, 9, 1) },
        { u"Januar,15,2020"_s, day(2020, 1, 15) },
        { u"März,3,2021"_s, day(2021, 3, 3) },
        { u"Mär,3,2021"_s, day(2021, 3, 3) },
        { u"Okt.,3,1999"_s, day(1999, 10, 3) },
        { u"Dezember,2027"_s, day(2027, 12, 1) },
        { u"June,2025"_s, day(2025, 6, 1) },
        { u"July , 4 , 1990"_s, day(1990, 7, 4) },
        { u"June,25"_s, day(2025, 6, 1) },
        { u"June,99"_s, day(1999, 6, 1) },
        { u"June,45"_s, day(2045, 6, 1) },
        { u"June,46"_s, day(1946, 6, 1) },
        { u"February,29,2020"_s, day(2020, 2, 29) },
        { u"February,29,2021"_s, std::nullopt },
        { u"April,31,2021"_s, std::nullopt },
        { u"Foo,1,2020"_s, std::nullopt },
        { u"June"_s, std::nullopt },
        { u","_s, std::nullopt },
        { u"June,1,2,2020"_s, std::nullopt },
        { u"June,x,2020"_s, std::nullopt },
        { u"June,2025x"_s, std::nullopt },
        { u"6,2025"_s, std::nullopt },
        { u""_s, std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(VHLastPassDate::convert(c.text, QLocale(), today), c.date);
    }
    EXPECT_TRUE(VHLastPassDate::isBlank(u" , ,"));
    EXPECT_FALSE(VHLastPassDate::isBlank(u"June,"));
}

} // namespace
