/*
 * Turns single JSON values from a record into the forms an item keeps: dates as doubles counted
 * from 2001, plain text and display words. date() picks a reader by kind; the two calendar kinds
 * both end in dayToDouble, while UnixSeconds just shifts the number it was given. A date that does
 * not fit its kind gives nullopt, and no function keeps state between calls.
 */
#include "VH1PifValues.h"

#include "VHClock.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <cmath>

namespace {

// Outside this range a double no longer holds whole seconds exactly, and no
// record has a reason to be there.
constexpr double maxSeconds = 9007199254740992.0; // 2^53

// ASCII digits only, and at least one of them. The toInt calls in the date readers rely on this:
// signs, blanks and empty parts are turned away here, so those calls have no failure to look at.
bool allDigits(QStringView text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return !text.isEmpty();
}

std::optional<double> dayToDouble(int year, int month, int day)
{
    const QDate date(year, month, day);
    // Rejects days the calendar lacks, such as 2023-02-30, and the year 0000, which QDate does not
    // have.
    if (!date.isValid())
        return std::nullopt;
    const qint64 unix = QDateTime(date, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
    return double(unix - VHReferenceDateOffset);
}

std::optional<double> yearMonthDay(QStringView text)
{
    const qsizetype first = text.indexOf(u'-');
    const qsizetype second = first < 0 ? -1 : text.indexOf(u'-', first + 1);
    if (second < 0)
        return std::nullopt;
    const QStringView year = text.first(first);
    // For "2020-3-7" first is 4 and second is 6, so the month is the one character at 5 and the
    // day starts at 7. A further dash ends up in the day part and fails the tests below.
    const QStringView month = text.sliced(first + 1, second - first - 1);
    const QStringView day = text.sliced(second + 1);
    if (year.size() != 4 || month.size() > 2 || day.size() > 2 || !allDigits(year) || !allDigits(month)
        || !allDigits(day))
        return std::nullopt;
    return dayToDouble(year.toInt(), month.toInt(), day.toInt());
}

} // namespace

std::optional<double> VH1PifValues::date(const QJsonValue &value, DateKind kind)
{
    switch (kind) {
    case YearMonth: {
        if (!value.isString())
            return std::nullopt;
        const QString text = value.toString();
        if (text.size() != 6 || !allDigits(text))
            return std::nullopt;
        return dayToDouble(QStringView(text).first(4).toInt(), QStringView(text).sliced(4).toInt(), 1);
    }
    case UnixSeconds: {
        double seconds = 0;
        if (value.isDouble()) {
            seconds = value.toDouble();
        } else if (value.isString()) {
            bool ok = false;
            seconds = value.toString().trimmed().toDouble(&ok);
            if (!ok)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
        if (!std::isfinite(seconds) || std::fabs(seconds) > maxSeconds)
            return std::nullopt;
        return seconds - double(VHReferenceDateOffset);
    }
    case YearMonthDay:
        if (!value.isString())
            return std::nullopt;
        return yearMonthDay(value.toString());
    }
    return std::nullopt;
}

QString VH1PifValues::textForm(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (!value.isDouble())
        return {};
    const double number = value.toDouble();
    // The bound is tested before the cast, since converting a double outside the range of qint64
    // is undefined. 1234.0 gives "1234"; 2.5 goes on to the general format.
    if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) <= maxSeconds)
        return QString::number(qint64(number));
    return QString::number(number, 'g', 17);
}

QString VH1PifValues::capitalized(const QString &text)
{
    QString result = text.toLower();
    bool wordStart = true;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            // A word that starts with a digit or sign uses up its start, so "4th street" gives
            // "4th Street".
            if (c.isLower())
                result[i] = c.toUpper();
            wordStart = false;
        }
    }
    return result;
}

QString VH1PifValues::sex(const QJsonValue &value)
{
    const QString text = value.toString().toLower();
    if (text == u"male")
        return QStringLiteral("Male");
    if (text == u"female")
        return QStringLiteral("Female");
    return {};
}

QString VH1PifValues::countryName(const QString &code)
{
    const QString upper = code.toUpper();
    const QLocale::Territory territory = QLocale::codeToTerritory(upper);
    // Codes of another length are handed back as they came, whatever codeToTerritory makes of
    // them; "de" gives "Germany".
    if (upper.size() != 2 || territory == QLocale::AnyTerritory)
        return code;
    return QLocale::territoryToString(territory);
}
