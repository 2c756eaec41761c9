/*
 * Converts between stored seconds and date text, using one format string for both directions so
 * that shown text can be read back. Internally everything passes through Unix milliseconds,
 * shifted by the reference offset. Calendar days are taken in local time both ways, so a day
 * survives the round trip but its time of day does not.
 */
#include "VHItemDateFrormater.h"

#include "VHClock.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace {

constexpr qint64 ReferenceMsecs = VHReferenceDateOffset * 1000;

} // namespace

VHItemDateFrormater::VHItemDateFrormater(const QLocale &locale)
    : m_locale(locale)
    , m_format(locale.dateFormat(QLocale::ShortFormat))
{
    // A short format such as "dd/MM/yy" becomes "dd/MM/yyyy"; one that already has four is left
    // alone.
    if (!m_format.contains(QStringLiteral("yyyy")))
        m_format.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
}

double VHItemDateFrormater::secondsSinceReferenceDate(const QDateTime &moment)
{
    return double(moment.toMSecsSinceEpoch() - ReferenceMsecs) / 1000.0;
}

QDateTime VHItemDateFrormater::dateFromReferenceSeconds(double seconds)
{
    // Beyond about 290 million years either way a date has no meaning (and
    // would overflow the milliseconds).
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e12)
        return {};
    // At the limit, 9.0e12 seconds are 9.0e15 milliseconds, far inside the range of qint64.
    // Rounding keeps a fraction that double can't hold exactly from losing a millisecond.
    return QDateTime::fromMSecsSinceEpoch(ReferenceMsecs + qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

QString VHItemDateFrormater::stringForObjectValue(const QVariant &value) const
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const QDateTime moment = dateFromReferenceSeconds(value.toDouble());
        // An out-of-range or non-finite number arrives here as an invalid moment and shows as
        // empty text.
        return moment.isValid() ? m_locale.toString(moment.toLocalTime().date(), m_format) : QString();
    }
    default:
        return {};
    }
}

bool VHItemDateFrormater::getObjectValue(QVariant *object, const QString &string) const
{
    if (string.isEmpty())
        return false;
    const QDate date = m_locale.toDate(string.trimmed(), m_format);
    // The stored moment is the start of that day in local time. Text of spaces alone passes the
    // empty check but parses as no date, so it answers true and changes nothing. A null object is
    // allowed.
    if (date.isValid() && object)
        *object = secondsSinceReferenceDate(date.startOfDay());
    return true;
}

bool VHItemDateFrormater::isPartialStringValid(const QString &partial, QString *newEditingString) const
{
    if (newEditingString)
        *newEditingString = partial;
    return true;
}
