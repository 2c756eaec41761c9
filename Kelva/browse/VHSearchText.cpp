/*
 * Upper-cases an item's title and string fields once and joins them, so that a lookup is usually a
 * single scan of one string; both lookups end in the overload that takes a matcher.
 */
#include "VHSearchText.h"

#include <QJsonValue>
#include <QStringMatcher>

namespace {

constexpr QChar separator(0xFFFF);

} // namespace

VHSearchText::VHSearchText(const VHItemRow::Source &source)
{
    QStringList texts;
    texts.reserve(source.fields.size() + 1);
    texts.append(source.title.toUpper());
    for (auto it = source.fields.begin(); it != source.fields.end(); ++it) {
        if (const QJsonValue value = it.value(); value.isString())
            texts.append(value.toString().toUpper());
    }
    // One text holding the separator would look like two after the join, so the list is kept
    // instead and m_joined stays empty.
    for (const QString &text : std::as_const(texts)) {
        if (text.contains(separator)) {
            m_texts = std::move(texts);
            return;
        }
    }
    m_joined = texts.join(separator);
}

bool VHSearchText::contains(const QString &upperNeedle, const QStringMatcher &matcher) const
{
    // An empty pattern is found at index 0 of any text, so without this check every item would
    // match.
    if (upperNeedle.isEmpty())
        return false;
    if (!m_texts.isEmpty()) {
        for (const QString &text : m_texts) {
            if (matcher.indexIn(text) >= 0)
                return true;
        }
        return false;
    }
    // A hit cannot span two texts unless the needle holds the separator; only
    // then are the texts looked at one by one.
    if (!upperNeedle.contains(separator))
        return matcher.indexIn(m_joined) >= 0;
    // With texts "XA" and "BY", a needle of "A", separator, "B" occurs in m_joined but in neither
    // text.
    for (const QStringView text : QStringTokenizer(m_joined, separator)) {
        if (matcher.indexIn(text) >= 0)
            return true;
    }
    return false;
}

bool VHSearchText::contains(const QString &upperNeedle) const
{
    return contains(upperNeedle, QStringMatcher(upperNeedle));
}
