#pragma once

#include <QColor>
#include <QString>

#include <optional>

// How strong a password looks by its length alone: the colour of the dot beside
// a password row and of the generator's length slider.
//
// Length counts what a person sees as characters (grapheme clusters): an emoji
// made of two UTF-16 units, or of several code points joined together, is one;
// a letter with combining accents is one. Counting code units instead would
// rate four emoji "fair" and a letter carrying five accents as six characters.
class VHPasswordStrength final
{
public:
    enum class Level {
        None, // no value at all
        Weak, // fewer than 6 characters (the empty password included)
        Fair, // 6 to 11
        Strong, // 12 or more
    };

    static Level levelForLength(qint64 length);
    static Level levelFor(const std::optional<QString> &password);
    static qsizetype characterCount(const QString &text);

    // White, red (218, 63, 24), amber (249, 168, 17) and green (141, 215, 52).
    static QColor color(Level level);
    // The colour's meaning in words, for screen readers.
    static QString description(Level level);
};
