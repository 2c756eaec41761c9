#include "VHDateStyle.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>

#include <unicode/udat.h>
#include <unicode/uloc.h>

namespace {

enum class Part { Date, Time, Both };

// The system's locale name for `locale`. Qt's C locale is ICU's POSIX one.
QByteArray icuLocaleId(const QLocale &locale)
{
    if (locale.language() == QLocale::C)
        return QByteArrayLiteral("en_US_POSIX");
    char id[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_forLanguageTag(locale.bcp47Name().toLatin1().constData(), id, sizeof id, nullptr, &status);
    if (U_FAILURE(status) || !*id)
        return locale.name().toLatin1();
    return QByteArray(id);
}

// The ICU pattern of `part` in `locale`; empty when ICU has none.
QString icuPattern(const QLocale &locale, VHDateStyle::Length length, Part part)
{
    const UDateFormatStyle date = part == Part::Time ? UDAT_NONE
        : length == VHDateStyle::Length::Medium      ? UDAT_MEDIUM
                                                     : UDAT_SHORT;
    const UDateFormatStyle time = part == Part::Date ? UDAT_NONE : UDAT_SHORT;
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat *format
        = udat_open(time, date, icuLocaleId(locale).constData(), u"UTC", -1, nullptr, 0, &status);
    if (U_FAILURE(status))
        return {};
    UChar buffer[256];
    const int32_t size = udat_toPattern(format, false, buffer, 256, &status);
    udat_close(format);
    if (U_FAILURE(status) || size <= 0 || size > 256)
        return {};
    return QString::fromUtf16(buffer, size);
}

// The pattern, made once per locale, length and part: opening an ICU format
// costs far more than the formatting does, and a list formats many rows.
QString cachedFormat(const QLocale &locale, VHDateStyle::Length length, Part part)
{
    static QMutex mutex;
    static QHash<QString, QString> formats;
    const QString key = locale.name() + u'/' + locale.bcp47Name() + u'/' + QString::number(int(length)) + u'/'
        + QString::number(int(part));
    const QMutexLocker locked(&mutex);
    if (const auto found = formats.constFind(key); found != formats.cend())
        return *found;
    QString format = VHDateStyle::fromIcuPattern(icuPattern(locale, length, part));
    if (format.isEmpty()) {
        // Without the system's locale data: Qt's own short styles.
        const QString time = QString(locale.timeFormat(QLocale::ShortFormat)).remove(QStringLiteral(":ss"));
        const QString date = locale.dateFormat(QLocale::ShortFormat);
        format = part == Part::Date ? date : part == Part::Time ? time : date + QStringLiteral(", ") + time;
    }
    formats.insert(key, format);
    return format;
}

} // namespace

QString VHDateStyle::fromIcuPattern(const QString &pattern)
{
    QString result;
    const qsizetype size = pattern.size();
    for (qsizetype i = 0; i < size;) {
        const QChar c = pattern.at(i);
        if (c == u'\'') {
            // Quoted text is quoted the same way in both ('' is a quote).
            qsizetype end = i + 1;
            while (end < size) {
                if (pattern.at(end) == u'\'') {
                    if (end + 1 < size && pattern.at(end + 1) == u'\'') {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            result += pattern.mid(i, end - i + 1);
            i = end + 1;
            continue;
        }
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!letter) {
            // The system's data puts a narrow no-break space before AM and PM,
            // which Qt's own data and many fonts do not have: a plain one.
            result += c == QChar(0x202F) ? QChar(u' ') : c;
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < size && pattern.at(i + run) == c)
            ++run;
        i += run;
        const auto repeated = [run](char symbol, qsizetype most) {
            return QString(std::min(run, most), QLatin1Char(symbol));
        };
        switch (c.unicode()) {
        case 'y':
        case 'u':
        case 'Y':
            result += run == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            break;
        case 'M':
        case 'L':
            result += repeated('M', 4);
            break;
        case 'd':
            result += repeated('d', 2);
            break;
        case 'E':
        case 'c':
        case 'e':
            result += run >= 4 ? QStringLiteral("dddd") : QStringLiteral("ddd");
            break;
        case 'H':
        case 'k':
            result += repeated('H', 2);
            break;
        case 'h':
        case 'K':
            result += repeated('h', 2);
            break;
        case 'm':
            result += repeated('m', 2);
            break;
        case 's':
            result += repeated('s', 2);
            break;
        case 'a':
        case 'b':
        case 'B':
            result += QStringLiteral("AP");
            break;
        default:
            // Eras, zones, weeks: none of the short and medium styles needs them.
            break;
        }
    }
    return result.trimmed();
}

QString VHDateStyle::dateFormat(Length length, const QLocale &locale)
{
    return cachedFormat(locale, length, Part::Date);
}

QString VHDateStyle::timeFormat(const QLocale &locale)
{
    return cachedFormat(locale, Length::Short, Part::Time);
}

QString VHDateStyle::dateTimeFormat(Length length, const QLocale &locale)
{
    return cachedFormat(locale, length, Part::Both);
}

QString VHDateStyle::dateTime(const QDateTime &moment, Length length, const QLocale &locale)
{
    return locale.toString(moment, dateTimeFormat(length, locale));
}

QString VHDateStyle::time(const QDateTime &moment, const QLocale &locale)
{
    return locale.toString(moment.time(), timeFormat(locale));
}
