#pragma once

#include "VHItemRow.h"

#include <QString>
#include <QStringList>

class QStringMatcher;

// What a search looks through in one item: its title and the values of its
// fields that are strings, each upper-cased once when the item is loaded or
// changes, so that a search compares instead of converting. A needle matches
// when one of them holds it as a plain substring once both are upper-cased (so
// "Straße" and "STRASSE" meet); numbers, check boxes and lists are not searched
// (what the detail pane stores as typed text is a string, and is). No diacritic
// or width folding.
//
// The texts are kept joined in one string, split by a character no needle can
// span without holding it (U+FFFF, a noncharacter).
class VHSearchText final
{
public:
    VHSearchText() = default;
    explicit VHSearchText(const VHItemRow::Source &source);

    // `upperNeedle` is the search string upper-cased; `matcher` searches for it.
    // An empty needle matches nothing.
    bool contains(const QString &upperNeedle, const QStringMatcher &matcher) const;
    bool contains(const QString &upperNeedle) const;

private:
    QString m_joined;
    // Set instead of m_joined in the one case the split character would be
    // ambiguous: a value that holds it.
    QStringList m_texts;
};
