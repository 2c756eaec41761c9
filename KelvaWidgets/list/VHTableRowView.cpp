/*
 * Fills the background white and draws nothing for a selection.
 */
#include "VHTableRowView.h"

#include <QPainter>

void VHTableRowView::drawSelection(QPainter &, const QRect &) const
{
}

void VHTableRowView::drawBackground(QPainter &painter, const QRect &rect) const
{
    painter.fillRect(rect, Qt::white);
}
