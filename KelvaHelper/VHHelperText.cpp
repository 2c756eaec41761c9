/*
 * Turns bracketed runs of a title into bold markup, or just drops the brackets, with one scanner
 * for both forms so that they split the text alike.
 */
#include "VHHelperText.h"

namespace {

// For "sign in to [Kelva]" the brackets are at 11 and 17: the first 11 characters are copied, then
// "Kelva", and the scan ends at 18.
QString rewrite(const QString &text, bool html)
{
    const auto plainPart = [html](const QString &part) { return html ? part.toHtmlEscaped() : part; };
    QString result;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(u'[', at);
        const qsizetype close = open < 0 ? -1 : text.indexOf(u']', open + 1);
        // Without a complete pair the rest is copied, a lone bracket included.
        if (close < 0) {
            result += plainPart(text.mid(at));
            break;
        }
        result += plainPart(text.mid(at, open - at));
        const QString bold = text.mid(open + 1, close - open - 1);
        result += html ? QStringLiteral("<span style=\"font-size:17pt; font-weight:600;\">%1</span>")
                             .arg(bold.toHtmlEscaped())
                       : bold;
        at = close + 1;
    }
    return result;
}

} // namespace

namespace VHHelperText {

QString decorated(const QString &text)
{
    return rewrite(text, true);
}

QString plain(const QString &text)
{
    return rewrite(text, false);
}

} // namespace VHHelperText
