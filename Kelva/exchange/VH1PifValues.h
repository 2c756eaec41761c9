#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// The small conversions every 1pif mapper shares: dates, the text form of a
// value, label capitalising, and the sex and country values.
class VH1PifValues final
{
public:
    VH1PifValues() = delete;

    // How a date is written in a record.
    enum DateKind : int {
        YearMonth = 1, // six characters "YYYYMM": the first of that month
        UnixSeconds = 2, // a number, or a text of one, of seconds since 1970
        YearMonthDay = 3, // "YYYY-M-D", month and day with or without a leading zero
    };

    // The date as seconds since 2001-01-01 00:00:00 UTC, midnight UTC for a day;
    // nothing when the value is absent, of the wrong kind or not a real date.
    static std::optional<double> date(const QJsonValue &value, DateKind kind);

    // A text as it is; a number as its decimal text (a whole number without
    // fraction or exponent). Null for anything else.
    static QString textForm(const QJsonValue &value);

    // The first letter of every word upper case, the other letters lower case;
    // words are separated by white space ("account PIN" gives "Account Pin").
    static QString capitalized(const QString &text);

    // "Male" or "Female" for those words in any letter case; null otherwise.
    static QString sex(const QJsonValue &value);

    // The English name of a two-letter country code in any letter case; the
    // code itself when it names no country.
    static QString countryName(const QString &code);
};
