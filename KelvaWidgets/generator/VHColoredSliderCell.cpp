#include "VHColoredSliderCell.h"

#include "VHPasswordStrength.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

VHColoredSliderCell::VHColoredSliderCell(QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
}

QColor VHColoredSliderCell::trackColor() const
{
    return VHPasswordStrength::color(VHPasswordStrength::levelForLength(value()));
}

QRect VHColoredSliderCell::knobRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

QRectF VHColoredSliderCell::filledTrackRect() const
{
    const QRect knob = knobRect();
    const qreal middle = height() / 2.0;
    return QRectF(2.5, middle - 1.0, std::max(0.0, knob.x() - 2.5), 2.0);
}

void VHColoredSliderCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal middle = height() / 2.0;
    painter.fillRect(QRectF(2.5, middle - 1.0, width() - 5.0, 2.0), QColor(204, 204, 204));
    painter.fillRect(filledTrackRect(), isEnabled() ? trackColor() : QColor(170, 170, 170));
    // A round knob as tall as the style's handle, centred where the style puts it.
    const QRect handle = knobRect();
    const qreal side = std::min(handle.width(), handle.height()) - 1.0;
    const QRectF knob(handle.center().x() - side / 2.0 + 0.5, middle - side / 2.0, side, side);
    painter.setPen(QPen(QColor(128, 128, 128), 1.0));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(knob.adjusted(-2.0, -2.0, 2.0, 2.0));
    }
}
