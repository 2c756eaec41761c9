#pragma once

#include <QRect>

class QPainter;

// How a row of the detail table draws behind its cells: plain white, selected or
// not, so a selected row looks exactly like the others.
class VHTableRowView final
{
public:
    void drawSelection(QPainter &painter, const QRect &rect) const;
    void drawBackground(QPainter &painter, const QRect &rect) const;
};
