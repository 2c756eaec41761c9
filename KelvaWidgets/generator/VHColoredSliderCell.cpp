/*
 * Derives a strength colour and track geometry from the slider's current value and style, without
 * painting anything itself.
 */
#include "VHColoredSliderCell.h"

#include "VHPasswordStrength.h"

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
    // A two-pixel band around the middle: a knob at x 50 gives a width of 47.5, ending at the
    // knob; a knob at 0 gives 0 instead of a negative width.
    return QRectF(2.5, middle - 1.0, std::max(0.0, knob.x() - 2.5), 2.0);
}
