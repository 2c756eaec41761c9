/*
 * Draws a radio button by hand in white: a ring, a title and, when checked, a dot. The static rect
 * helpers derive the geometry from the frame, and sizeHint() and paintEvent() must agree with them
 * on where the title starts.
 */
#include "VHRadioButtonCell.h"

#include <QPainter>

VHRadioButtonCell::VHRadioButtonCell(const QString &title, QWidget *parent)
    : QRadioButton(title, parent)
{
    setAccessibleName(title);
}

QRectF VHRadioButtonCell::ringRect(const QRectF &frame)
{
    const QRectF inset = frame.adjusted(3.5, 3.5, -3.5, -3.5);
    // The height serves as width too, which keeps the ring a circle at the left: a 100 by 20 frame
    // gives a 13 by 13 ring at 3.5, 3.5.
    return QRectF(inset.x(), inset.y(), inset.height(), inset.height());
}

QRectF VHRadioButtonCell::dotRect(const QRectF &frame)
{
    const QRectF ring = ringRect(frame);
    const qreal quarter = ring.height() / 4.0;
    // A quarter off each side leaves half the diameter, so a ring of 13 holds a centred dot of
    // 6.5.
    return ring.adjusted(quarter, quarter, -quarter, -quarter);
}

QRectF VHRadioButtonCell::titleRect(const QRectF &frame)
{
    return QRectF(frame.x() + frame.height() + 5, frame.y() - 2, frame.width(), frame.height() + 5);
}

QSize VHRadioButtonCell::sizeHint() const
{
    const int height = std::max(20, fontMetrics().height() + 4);
    return { height + 5 + fontMetrics().horizontalAdvance(text()) + 8, height };
}

bool VHRadioButtonCell::hitButton(const QPoint &pos) const
{
    // The style would measure its own indicator and label, not the ones drawn here.
    return rect().contains(pos);
}

void VHRadioButtonCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    painter.setPen(QPen(Qt::white, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ringRect(frame));
    painter.setFont(font());
    painter.drawText(titleRect(frame), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(dotRect(frame));
    }
    if (hasFocus()) {
        // Light, around ring and title: the style's highlight blue is lost on the dark ground.
        painter.setPen(QPen(QColor(0x9c, 0xd4, 0xff), 1.5));
        painter.setBrush(Qt::NoBrush);
        // At height 20 with a title 60 wide this is 25 + 60 + 5 = 90, inside the hinted width of
        // 93; the minimum below keeps the outline within a narrower widget.
        const qreal textRight = titleRect(frame).x() + fontMetrics().horizontalAdvance(text()) + 5;
        painter.drawRoundedRect(
            QRectF(1, 1, std::min(frame.width(), textRight) - 2, frame.height() - 2), 4.0, 4.0);
    }
}
