#pragma once

#include <QColor>
#include <QRect>

class QPainter;
struct QStyleOptionViewItem;

// How a row of an item list draws behind its cell: a pale blue selection when
// `lightSelection` is on (the style's own otherwise), and a group row as a thin
// light-grey line across its middle. Delegates of both programs' item lists
// draw through it.
class VHItemRowView final
{
public:
    bool lightSelection() const { return m_lightSelection; }
    void setLightSelection(bool on) { m_lightSelection = on; }

    // The colour of the light selection.
    static QColor lightSelectionColor();

    // Draws the selection of a selected row into `rect`; nothing for a row that is not selected.
    void drawSelection(QPainter &painter, const QStyleOptionViewItem &option) const;
    // Draws the background: the line of a group row, nothing for other rows.
    void drawBackground(QPainter &painter, const QRect &rect, bool groupRow) const;

private:
    bool m_lightSelection = false;
};
