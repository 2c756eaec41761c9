/*
 * Grades a password by length in two steps: the text is counted in grapheme clusters, then the
 * count is compared with two limits. An absent optional skips both and becomes None, while an
 * empty string counts 0 and becomes Weak. Colour and wording are separate lookups on the resulting
 * level.
 */
#include "VHPasswordStrength.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>

VHPasswordStrength::Level VHPasswordStrength::levelForLength(qint64 length)
{
    if (length < 6)
        return Level::Weak;
    if (length < 12)
        return Level::Fair;
    return Level::Strong;
}

VHPasswordStrength::Level VHPasswordStrength::levelFor(const std::optional<QString> &password)
{
    if (!password)
        return Level::None;
    return levelForLength(characterCount(*password));
}

qsizetype VHPasswordStrength::characterCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at 0 and returns -1 past the last boundary, so each pass is one cluster:
    // "e" plus a combining accent gives 2, then -1, and counts 1.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QColor VHPasswordStrength::color(Level level)
{
    switch (level) {
    case Level::Weak:
        return QColor(218, 63, 24);
    case Level::Fair:
        return QColor(249, 168, 17);
    case Level::Strong:
        return QColor(141, 215, 52);
    // None leaves the switch for the return below it, which also serves a value outside the enum.
    case Level::None:
        break;
    }
    return QColor(Qt::white);
}

QString VHPasswordStrength::description(Level level)
{
    switch (level) {
    case Level::Weak:
        return QCoreApplication::translate("VHPasswordStrength", "Weak password");
    case Level::Fair:
        return QCoreApplication::translate("VHPasswordStrength", "Fair password");
    case Level::Strong:
        return QCoreApplication::translate("VHPasswordStrength", "Strong password");
    case Level::None:
        break;
    }
    return QCoreApplication::translate("VHPasswordStrength", "No password");
}
