/*
 * Paints a check box from plain geometry, with no widget or stored state: draw() gets the box from
 * boxRect() and, when checked, lays checkMark() over it.
 */
#include "VHCheckboxCell.h"

#include <QPainter>
#include <QPainterPath>

QRectF VHCheckboxCell::boxRect(const QRectF &frame)
{
    // The frame's width plays no part: a frame 20 high gives a box of side 15.
    return QRectF(frame.x(), frame.y(), frame.height(), frame.height()).adjusted(2.5, 2.5, -2.5, -2.5);
}

QPolygonF VHCheckboxCell::checkMark(const QRectF &box)
{
    // Only the middle point follows the box's width; in a box of side 15 it lies at 7.5, between 3
    // and 13.
    return QPolygonF({ QPointF(box.x() + 3, box.y() + 5), QPointF(box.x() + box.width() / 2, box.y() + 9),
        QPointF(box.x() + 13, box.y()) });
}

void VHCheckboxCell::draw(QPainter *painter, const QRectF &frame, bool checked, bool pressed, bool enabled)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect(frame);
    QPainterPath path;
    path.addRoundedRect(box, 2.0, 2.0);
    if (pressed && enabled)
        painter->fillPath(path, QColor(0, 0, 0, 51));
    painter->setPen(QPen(QColor::fromRgbF(0.4f, 0.4f, 0.4f), 1.5));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
    if (checked) {
        painter->setPen(
            QPen(QColor::fromRgbF(0.3f, 0.3f, 0.3f), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPolyline(checkMark(box));
    }
    painter->restore();
}
