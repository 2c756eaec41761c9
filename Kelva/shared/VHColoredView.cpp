/*
 * An invalid QColor counts as unset; setColor() schedules the repaint.
 */
#include "VHColoredView.h"

#include <QPainter>

void VHColoredView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_color.isValid() ? m_color : QColor(Qt::red));
}
