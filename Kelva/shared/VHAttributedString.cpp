/*
 * Turns bracketed parts of a text into font ranges and renders the result as HTML.
 * decorateWithBoldFont takes the brackets out of the text and appends one range for each non-empty
 * pair; isDecorated and toHtml then read those ranges, whose positions count in the text without
 * brackets. titleFont builds a font from the application's own.
 */
#include "VHAttributedString.h"

#include <QApplication>

// With "Press [Ok] now" the brackets are at 6 and 9, the range becomes start 6, length 2, and the
// text "Press Ok now". An empty pair loses its brackets but adds no range; a "[" without a later
// "]" ends the search and stays in the text.
void VHAttributedString::decorateWithBoldFont(const QFont &font)
{
    qsizetype from = 0;
    while (from < m_text.size()) {
        const qsizetype open = m_text.indexOf(u'[', from);
        if (open < 0)
            return;
        const qsizetype close = m_text.indexOf(u']', open + 1);
        if (close < 0)
            return;
        if (close > open + 1) {
            QTextCharFormat format;
            format.setFont(font);
            // After the two deletions the run starts where the "[" stood.
            m_formats.append({static_cast<int>(open), static_cast<int>(close - open - 1), format});
        }
        // The closing bracket goes first: removing the opening one would shift it by one place.
        m_text.remove(close, 1);
        m_text.remove(open, 1);
        // Later runs are searched for from the second character of the run just made.
        from = open + 1;
    }
}

bool VHAttributedString::isDecorated(qsizetype position) const
{
    for (const QTextLayout::FormatRange &range : m_formats) {
        if (position >= range.start && position < range.start + range.length)
            return true;
    }
    return false;
}

QString VHAttributedString::toHtml() const
{
    QString html;
    qsizetype at = 0;
    auto plain = [this, &html](qsizetype from, qsizetype to) {
        // Escaping comes before the line breaks are put in, or the <br> tags would be escaped as
        // well.
        if (to > from)
            html += m_text.mid(from, to - from).toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
    };
    for (const QTextLayout::FormatRange &range : m_formats) {
        // A range starting before the end of the last one written loses its formatting, not its
        // text, so nothing is output twice.
        if (range.start < at)
            continue;
        plain(at, range.start);
        const QFont font = range.format.font();
        html += QStringLiteral("<span style=\"font-weight:%1;font-size:%2px\">")
                    .arg(font.weight())
                    .arg(font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF()));
        plain(range.start, range.start + range.length);
        html += QStringLiteral("</span>");
        at = range.start + range.length;
    }
    plain(at, m_text.size());
    // Both values are filled in by one arg() call, so a "%1" in the text itself is not taken for a
    // placeholder.
    if (m_color)
        html = QStringLiteral("<span style=\"color:%1\">%2</span>").arg(m_color->name(), html);
    return html;
}

QFont VHAttributedString::titleFont(int pixelSize)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::DemiBold);
    return font;
}
