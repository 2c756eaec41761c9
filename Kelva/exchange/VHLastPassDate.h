#pragma once

#include "VHClock.h"

#include <QDate>
#include <QLocale>
#include <QStringView>

#include <optional>

// The dates in LastPass notes: a month name, a day and a year separated by
// commas ("January,15,2020"), or a month name and a year ("June,25"). The
// month is read in English whatever the desktop's language, and also in the
// language of `locale` (long or short name, any letter case, with or without
// a trailing period). A two-digit year lies within the 80 years before and
// the 19 after `today`. A day that the month lacks gives nothing.
class VHLastPassDate final
{
public:
    VHLastPassDate() = delete;

    // Seconds since 2001-01-01 00:00:00 UTC of midnight UTC of that day (the
    // first of the month when there is no day); nothing when unreadable.
    static std::optional<double> convert(
        QStringView text, const QLocale &locale = QLocale(), QDate today = VHClock::currentDateTime().date());

    // Whether the text holds no date at all: only commas and white space, the
    // way LastPass writes a date the user left empty (",").
    static bool isBlank(QStringView text);

    // The month 1 to 12 of a month name, 0 when it names none.
    static int month(QStringView name, const QLocale &locale);
};
