#pragma once

#include <QPolygonF>
#include <QRectF>

class QPainter;

// The flat check box of the detail table's check-box rows: a rounded box as
// high as its frame, a dark check mark when on, a light grey fill while it is
// pressed. It draws only the box; the row's label names it, and the table
// draws the keyboard's focus around the cell.
class VHCheckboxCell final
{
public:
    // The box in `frame`: a square of the frame's height inset by 2.5.
    static QRectF boxRect(const QRectF &frame);
    // The check mark's three points; fixed offsets from the box's corner.
    static QPolygonF checkMark(const QRectF &box);

    // Draws the box in `frame`; the pressed fill shows only while the box can
    // be turned.
    static void draw(QPainter *painter, const QRectF &frame, bool checked, bool pressed, bool enabled);
};
