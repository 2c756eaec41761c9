/*
 * Sizes the detail pane's text fields and strength dot in whole pixels, from measured text and the
 * room around it.
 */
#include "VHDetailMetrics.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace VHDetailMetrics {

int titleFieldWidth(qreal textWidth, int x, int headerWidth, int paneWidth)
{
    int width = int(std::ceil(textWidth)) + 20;
    // The 200 minimum applies only when the text itself fits the header: text 250 at x 64 in a 300
    // header gives 216, then a 300 pane cuts it to 176.
    if (x + width > headerWidth - 20)
        width = headerWidth - x - 20;
    else if (width < 200)
        width = 200;
    if (x + width > paneWidth - 60)
        width = paneWidth - 60 - x;
    return std::max(width, 0);
}

int fieldWidth(qreal textWidth, int columnWidth, Field field)
{
    const bool wide = field == Field::PasswordValue || field == Field::EditedLabel;
    const qreal available = std::max(0, columnWidth - 18 - (wide ? 30 : 10));
    qreal width = std::min(std::max(textWidth, 0.0), available);
    // Added after the cap, so a long password in a 200 column gets 152 + 15 = 167.
    if (field == Field::PasswordValue)
        width += 15;
    return int(std::ceil(std::max(width, 100.0)));
}

int textWidth(const QFont &font, const QString &text)
{
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

int strengthDotSize(const QFont &font)
{
    // About half the height of a capital letter's line, never a blur of a pixel or two.
    return std::max(6, int(std::round(QFontMetricsF(font).ascent() * 0.55)));
}

} // namespace VHDetailMetrics
