/*
 * Paints a check box by hand, with all geometry derived from the widget's rectangle. paintEvent()
 * takes its box from boxRect() and its mark from checkMark(), while sizeHint() asks for a square
 * large enough for both.
 */
#include "VHCheckboxCell.h"

#include <QPainter>
#include <QPainterPath>

VHCheckboxCell::VHCheckboxCell(const QString &title, QWidget *parent)
    : QCheckBox(title, parent)
{
    setAccessibleName(title);
}

QRectF VHCheckboxCell::boxRect(const QRectF &frame)
{
    return QRectF(frame.x(), frame.y(), frame.height(), frame.height()).adjusted(2.5, 2.5, -2.5, -2.5);
}

// At the smallest hinted size, 20 by 20, the box starts at (2.5, 2.5) and is 15 wide, giving the
// points (5.5, 7.5), (10, 11.5) and (15.5, 2.5).
QPolygonF VHCheckboxCell::checkMark(const QRectF &box)
{
    return QPolygonF({ QPointF(box.x() + 3, box.y() + 5), QPointF(box.x() + box.width() / 2, box.y() + 9),
        QPointF(box.x() + 13, box.y()) });
}

QSize VHCheckboxCell::sizeHint() const
{
    // A font 18 high gives 22, and a smaller one never less than 20.
    const int side = std::max(20, fontMetrics().height() + 4);
    return { side, side };
}

void VHCheckboxCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect(QRectF(rect()));
    QPainterPath path;
    path.addRoundedRect(box, 2.0, 2.0);
    if (isDown() && isEnabled())
        painter.fillPath(path, QColor(0, 0, 0, 51));
    painter.setPen(QPen(QColor::fromRgbF(0.4f, 0.4f, 0.4f), 1.5));
    painter.drawPath(path);
    if (checkState() == Qt::Checked) {
        painter.setPen(
            QPen(QColor::fromRgbF(0.3f, 0.3f, 0.3f), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(checkMark(box));
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(-2, -2, 2, 2), 3.0, 3.0);
    }
}
