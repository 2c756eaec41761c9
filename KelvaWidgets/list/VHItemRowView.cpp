/*
 * Paints behind an item cell in two independent steps, a selection fill chosen from the option's
 * state and a rule for group rows, and leaves their order to the caller.
 */
#include "VHItemRowView.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>

QColor VHItemRowView::lightSelectionColor()
{
    return QColor::fromRgbF(100 / 255.0f, 166 / 255.0f, 217 / 255.0f, 0.2f);
}

void VHItemRowView::drawSelection(QPainter &painter, const QStyleOptionViewItem &option) const
{
    if (!(option.state & QStyle::State_Selected))
        return;
    if (m_lightSelection) {
        painter.fillRect(option.rect, lightSelectionColor());
        return;
    }
    // An option without a widget falls back to the application's style.
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, &painter, option.widget);
}

void VHItemRowView::drawBackground(QPainter &painter, const QRect &rect, bool groupRow) const
{
    if (!groupRow)
        return;
    painter.save();
    painter.setPen(QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    // Integer division rounds down: top 10 and height 21 give y = 20.
    const int y = rect.top() + rect.height() / 2;
    painter.drawLine(rect.left(), y, rect.right(), y);
    painter.restore();
}
