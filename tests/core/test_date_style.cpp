// How the program writes a moment: the locale's short or medium date and its
// short time, from the system's locale data, filled in by Qt's locale.
#include "VHDateStyle.h"

#include <QDateTime>

#include <gtest/gtest.h>

TEST(DateStyle, ReadsTheSystemsPatternsAsQtFormats)
{
    struct Case
    {
        const char *icu;
        const char *qt;
    };
    const Case cases[] = {
        { "MMM d, y, h:mm a", "MMM d, yyyy, h:mm AP" }, { "dd.MM.yy, HH:mm", "dd.MM.yy, HH:mm" },
        { "d MMM y 'г'., HH:mm", "d MMM yyyy 'г'., HH:mm" }, // quoted text stays quoted
        { "h 'o''clock' a", "h 'o''clock' AP" }, // a quote inside quotes
        { "y年M月d日 HH:mm", "yyyy年M月d日 HH:mm" },
        { "EEEE, d LLLL y G", "dddd, d MMMM yyyy" }, // no era in Qt: left out
    };
    for (const Case &c : cases)
        EXPECT_EQ(VHDateStyle::fromIcuPattern(QString::fromUtf8(c.icu)), QString::fromUtf8(c.qt)) << c.icu;
}

TEST(DateStyle, ShortAndMediumInTheLocalesOwnWay)
{
    struct Case
    {
        const char *locale;
        const char *shortText;
        const char *mediumText;
    };
    const Case cases[] = {
        { "C", "12/13/26, 11:02 PM", "Dec 13, 2026, 11:02 PM" },
        { "en_US", "12/13/26, 11:02 PM", "Dec 13, 2026, 11:02 PM" },
        { "en_GB", "13/12/2026, 23:02", "13 Dec 2026, 23:02" },
        { "de_DE", "13.12.26, 23:02", "13.12.2026, 23:02" },
        { "fr_FR", "13/12/2026 23:02", "13 déc. 2026, 23:02" },
        { "ja_JP", "2026/12/13 23:02", "2026/12/13 23:02" },
        { "ru_RU", "13.12.2026, 23:02", "13 дек. 2026 г., 23:02" },
    };
    // With seconds, which no style shows.
    const QDateTime moment(QDate(2026, 12, 13), QTime(23, 2, 7));
    for (const Case &c : cases) {
        const QLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(
            VHDateStyle::dateTime(moment, VHDateStyle::Length::Short, locale), QString::fromUtf8(c.shortText))
            << c.locale;
        EXPECT_EQ(VHDateStyle::dateTime(moment, VHDateStyle::Length::Medium, locale),
            QString::fromUtf8(c.mediumText))
            << c.locale;
        EXPECT_FALSE(VHDateStyle::time(moment, locale).contains(u'7')) << c.locale;
    }
}
