#pragma once

#include <QFont>
#include <QString>

// Sizes of the detail pane's fields, measured with the fonts the widgets
// actually use (QFontMetrics resolves a family this system lacks to the font
// that is drawn in its place), never with fixed figures of a particular font.
namespace VHDetailMetrics {

// A title field that starts at `x` in a header `headerWidth` wide, inside a
// pane `paneWidth` wide, showing text `textWidth` wide: the text plus 20, at
// least 200, stopping 20 short of the header's right edge and never closer
// than 60 to the pane's.
int titleFieldWidth(qreal textWidth, int x, int headerWidth, int paneWidth);

// The width of a row's field in a column `columnWidth` wide, for text
// `textWidth` wide: the text, wrapped at what the column leaves (its width less
// 18, less 30 for a password's or an edited label's, else 10), 15 more for a
// password's value, at least 100, rounded up.
enum class Field { Value, PasswordValue, Label, EditedLabel };
int fieldWidth(qreal textWidth, int columnWidth, Field field);

// A pop-up's choice is never narrower than this.
constexpr int MinimumPopUpWidth = 125;

// The width of `text` in `font` as a one-line field shows it, rounded up.
int textWidth(const QFont &font, const QString &text);

// The side of the strength dot beside a password label of `font`.
int strengthDotSize(const QFont &font);

} // namespace VHDetailMetrics
