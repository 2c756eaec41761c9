/*
 * Fills its whole rectangle with one colour, falling back to white at paint time, so the stored
 * colour stays invalid and callers can still tell that none was set.
 */
#include "VHDotButtonCell.h"

#include <QPainter>

VHDotButtonCell::VHDotButtonCell(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void VHDotButtonCell::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QColor VHDotButtonCell::fillColor() const
{
    return m_color.isValid() ? m_color : QColor(Qt::white);
}

QSize VHDotButtonCell::sizeHint() const
{
    return {8, 8};
}

void VHDotButtonCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), fillColor());
}
