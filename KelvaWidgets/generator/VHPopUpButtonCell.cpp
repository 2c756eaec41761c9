/*
 * Paints a combo box entirely by itself, so the style's frame and arrow don't appear. The title
 * font and the title rectangle are computed in one place each and shared by measuring and
 * painting, which keeps the size hints in step with what is drawn. Items and selection stay with
 * the base class.
 */
#include "VHPopUpButtonCell.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

VHPopUpButtonCell::VHPopUpButtonCell(QWidget *parent)
    : QComboBox(parent)
{
}

void VHPopUpButtonCell::setDrawArrows(bool on)
{
    m_drawArrows = on;
    update();
}

QFont VHPopUpButtonCell::titleFont()
{
    QFont font;
    font.setFamilies({ QStringLiteral("Helvetica Neue"), QStringLiteral("Helvetica"),
        QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans") });
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(14.0);
    return font;
}

QRectF VHPopUpButtonCell::titleRect(const QSize &size) const
{
    const QFontMetricsF metrics(titleFont());
    // Only the measured size is used; the position is set below. In a control 30 high, a title 17
    // high gets its top at (30 - 17) / 2 + 2 = 8.5.
    const QRectF measured = metrics.boundingRect(
        QRectF(0, 0, size.width(), size.height()), Qt::AlignLeft | Qt::TextSingleLine, currentText());
    return QRectF(3.0, (size.height() - measured.height()) / 2.0 + 2.0, measured.width(), measured.height());
}

QSize VHPopUpButtonCell::sizeHint() const
{
    const QFontMetricsF metrics(titleFont());
    qreal widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    const QSize base = QComboBox::sizeHint();
    // The 3 is the title's left inset and the 20 is room for the chevron, reserved even when
    // arrows are off, so toggling them needs no new layout. A widest title of 61.2 asks for 84.2,
    // rounded up to 85.
    return { std::max(base.width(), int(std::ceil(3 + widest + 20))),
        std::max(base.height(), int(std::ceil(metrics.height())) + 6) };
}

QSize VHPopUpButtonCell::minimumSizeHint() const
{
    return sizeHint();
}

void VHPopUpButtonCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(titleFont());
    painter.setPen(QColor(0, 0, 0, 153));
    painter.drawText(titleRect(size()), Qt::AlignLeft | Qt::TextSingleLine, currentText());
    if (m_drawArrows) {
        // The chevron spans 7 to 13 pixels from the right edge, inside the 20 the size hint
        // reserves.
        const qreal x = width() - 10.0;
        const qreal y = height() / 2.0;
        painter.drawPolyline(
            QPolygonF({ QPointF(x - 3, y - 1.5), QPointF(x, y + 1.5), QPointF(x + 3, y - 1.5) }));
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3.0, 3.0);
    }
}
