#pragma once

#include <QLocale>
#include <QString>

class QDateTime;

// The one way the program shows a moment: a date of the locale's short or
// medium style, then the locale's short time (never with seconds), joined as
// the locale joins them ("Dec 13, 2026, 11:02 PM", "13.12.2026, 23:02",
// "2026/12/13 23:02"). Qt's locale knows a short and a long date only, and the
// C locale's short time has seconds, so the styles come from the system's
// locale data (ICU, the CLDR patterns), turned into Qt formats that the given
// QLocale fills in. Any thread.
class VHDateStyle final
{
public:
    VHDateStyle() = delete;

    enum class Length {
        Short, // "12/13/26", "13.12.26"
        Medium, // "Dec 13, 2026", "13.12.2026": the month abbreviated, no weekday
    };

    // QLocale formats of the date, the short time and both together.
    static QString dateFormat(Length length, const QLocale &locale = QLocale());
    static QString timeFormat(const QLocale &locale = QLocale());
    static QString dateTimeFormat(Length length, const QLocale &locale = QLocale());

    // The moment in its own time spec (callers pass local time).
    static QString dateTime(const QDateTime &moment, Length length, const QLocale &locale = QLocale());
    static QString time(const QDateTime &moment, const QLocale &locale = QLocale());

    // An ICU date pattern as a QLocale format ("d MMM y" -> "d MMM yyyy").
    static QString fromIcuPattern(const QString &pattern);
};
