#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

// Shows and reads dates stored as seconds since 2001-01-01 00:00:00 UTC (a
// number), as the short date of the user's locale in the local time zone. The
// class keeps the spelling of its name that other code knows it by.
//
// The year is always written with four digits: a two-digit year read back would
// land in the wrong century, so a date would change each time it was edited.
class VHItemDateFrormater final
{
public:
    explicit VHItemDateFrormater(const QLocale &locale = QLocale());

    // A number: its date; a string: itself, unchanged; anything else: "".
    QString stringForObjectValue(const QVariant &value) const;
    // An empty string answers false and leaves `object` alone. Any other string
    // answers true; when it reads as a date, `object` becomes its seconds since
    // the reference date (a double), else it stays as it was, so text that is
    // no date keeps the previous value.
    bool getObjectValue(QVariant *object, const QString &string) const;
    // Every partial string is acceptable while typing; it stays as typed.
    bool isPartialStringValid(const QString &partial, QString *newEditingString) const;

    const QString &format() const { return m_format; }

    // Seconds since 2001-01-01 00:00:00 UTC of a moment, and back.
    static double secondsSinceReferenceDate(const QDateTime &moment);
    static QDateTime dateFromReferenceSeconds(double seconds);

private:
    QLocale m_locale;
    QString m_format;
};
