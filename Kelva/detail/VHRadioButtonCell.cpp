/*
 * Paints a radio button by hand, in white, with its measures taken from the height of the frame.
 * The dot is derived from the ring, and the title starts 5 past the square that holds the ring, so
 * the size hint reserves that same square and gap.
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
    // At a frame height of 20 the ring is 13 across, and the dot in it 6.5.
    const QRectF inset = frame.adjusted(3.5, 3.5, -3.5, -3.5);
    return QRectF(inset.x(), inset.y(), inset.height(), inset.height());
}

QRectF VHRadioButtonCell::dotRect(const QRectF &frame)
{
    const QRectF ring = ringRect(frame);
    const qreal quarter = ring.height() / 4.0;
    return ring.adjusted(quarter, quarter, -quarter, -quarter);
}

QRectF VHRadioButtonCell::titleRect(const QRectF &frame)
{
    return QRectF(frame.x() + frame.height() + 5, frame.y() - 2, frame.width(), frame.height() + 5);
}

QSize VHRadioButtonCell::sizeHint() const
{
    const int height = std::max(20, fontMetrics().height() + 4);
    return { height + 5 + fontMetrics().horizontalAdvance(text()) + 4, height };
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
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        // The checked branch leaves a white brush behind; without this reset the focus ring would
        // be filled in over the dot.
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(ringRect(frame).adjusted(-2, -2, 2, 2));
    }
}
