#pragma once

#include <QLocale>
#include <QString>

class QDate;
class QDateTime;
class QTime;

// The date and time styles Qt's locale lacks: a medium date ("Dec 13, 2026",
// "13 Dec 2026": the long form without the weekday, with the month
// abbreviated) and a short time that never shows seconds (Qt's C locale puts
// them in its short time).
class VHDateStyle final
{
public:
    VHDateStyle() = delete;

    static QString mediumDateFormat(const QLocale &locale = QLocale());
    static QString shortTimeFormat(const QLocale &locale = QLocale());

    // "<medium date>, <short time>" in the moment's own time spec.
    static QString mediumDateShortTime(const QDateTime &moment, const QLocale &locale = QLocale());
};
