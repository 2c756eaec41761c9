#include "VHDateStyle.h"

#include <QDateTime>
#include <QRegularExpression>

QString VHDateStyle::mediumDateFormat(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The weekday goes with the punctuation that tied it to its neighbour;
    // the separators left at either end are trimmed.
    static const QRegularExpression weekday(QStringLiteral("d{3,4}[,،]?\\s*"));
    static const QRegularExpression fullMonth(QStringLiteral("(?<!M)MMMM(?!M)"));
    static const QRegularExpression loose(QStringLiteral("^[\\s,،]+|[\\s,،]+$"));
    format.remove(weekday);
    format.replace(fullMonth, QStringLiteral("MMM"));
    format.remove(loose);
    return format.isEmpty() ? locale.dateFormat(QLocale::ShortFormat) : format;
}

QString VHDateStyle::shortTimeFormat(const QLocale &locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?(\\.z+)?"));
    format.remove(seconds);
    return format;
}

QString VHDateStyle::mediumDateShortTime(const QDateTime &moment, const QLocale &locale)
{
    return locale.toString(moment.date(), mediumDateFormat(locale)) + QStringLiteral(", ")
        + locale.toString(moment.time(), shortTimeFormat(locale));
}
