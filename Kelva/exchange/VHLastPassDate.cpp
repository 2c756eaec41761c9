/*
 * Turns the comma-separated dates found in notes into seconds counted from the reference date.
 * convert splits the text, gets the month number by name, checks the digits of day and year,
 * widens a two-digit year and leaves the check of the calendar to QDate. Nothing is kept between
 * calls but one English locale, so equal text, locale and today give equal results.
 */
#include "VHLastPassDate.h"

#include "VHClock.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>

namespace {

// Takes ASCII 0 to 9 alone, so a sign that toInt would accept is refused. Empty text is refused
// too: "June," splits into "June" and "" and gives no date.
bool allDigits(QStringView text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return !text.isEmpty();
}

QStringView withoutPeriod(QStringView name)
{
    return name.endsWith(u'.') ? name.chopped(1) : name;
}

// Locales may write short names with a period of their own, so it is dropped here just as month()
// drops it from the text.
bool sameName(QStringView text, const QString &name)
{
    const QStringView candidate = withoutPeriod(name);
    return !candidate.isEmpty() && text.compare(candidate, Qt::CaseInsensitive) == 0;
}

// Some languages inflect a month name inside a date, so both the inflected and the standalone form
// are compared.
int monthIn(QStringView name, const QLocale &locale)
{
    for (int month = 1; month <= 12; ++month) {
        for (QLocale::FormatType format : { QLocale::LongFormat, QLocale::ShortFormat }) {
            if (sameName(name, locale.monthName(month, format))
                || sameName(name, locale.standaloneMonthName(month, format)))
                return month;
        }
    }
    return 0;
}

int fullYear(QStringView text, QDate today)
{
    const int year = text.toInt();
    if (text.size() == 4)
        return year;
    // Two digits: the year of that ending within [today - 80, today + 20).
    const int earliest = today.year() - 80;
    // With today in 2024 earliest is 1944 and its century 1900: "44" stays 1944, while "25" gives
    // 1925, which is too early and becomes 2025.
    int candidate = earliest - earliest % 100 + year;
    if (candidate < earliest)
        candidate += 100;
    return candidate;
}

} // namespace

int VHLastPassDate::month(QStringView name, const QLocale &locale)
{
    const QStringView text = withoutPeriod(name.trimmed());
    if (text.isEmpty())
        return 0;
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    if (const int month = monthIn(text, english))
        return month;
    return monthIn(text, locale);
}

bool VHLastPassDate::isBlank(QStringView text)
{
    for (QChar c : text) {
        if (c != u',' && !c.isSpace())
            return false;
    }
    return true;
}

std::optional<double> VHLastPassDate::convert(QStringView text, const QLocale &locale, QDate today)
{
    const QList<QStringView> parts = text.split(u',');
    if (parts.size() != 2 && parts.size() != 3)
        return std::nullopt;
    const int month = VHLastPassDate::month(parts.first(), locale);
    const QStringView yearText = parts.last().trimmed();
    if (month == 0 || !allDigits(yearText) || (yearText.size() != 2 && yearText.size() != 4))
        return std::nullopt;
    int day = 1;
    if (parts.size() == 3) {
        const QStringView dayText = parts.at(1).trimmed();
        if (!allDigits(dayText) || dayText.size() > 2)
            return std::nullopt;
        day = dayText.toInt();
    }
    // QDate refuses February 30 and also the year "0000", as it has no year 0.
    const QDate date(fullYear(yearText, today), month, day);
    if (!date.isValid())
        return std::nullopt;
    const qint64 unix = QDateTime(date, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
    return double(unix - VHReferenceDateOffset);
}
