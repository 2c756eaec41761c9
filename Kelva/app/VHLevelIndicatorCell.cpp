/*
 * Draws a value as a coloured bar centred on a thin track and announces value changes to assistive
 * tools. The setters store their number and schedule a repaint; paintEvent() then asks barRect()
 * for the geometry and barColor() for the colour. The first cell built also registers the
 * accessible factory.
 */
#include "VHLevelIndicatorCell.h"

#include "VHLevelIndicatorCellAccessible.h"

#include <QAccessible>
#include <QPainter>

#include <cmath>

VHLevelIndicatorCell::VHLevelIndicatorCell(QWidget *parent)
    : QWidget(parent)
{
    // A static local is initialised once, so later cells do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&VHLevelIndicatorCellAccessible::factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void VHLevelIndicatorCell::setValue(double value)
{
    const double before = m_value;
    // NaN or an infinity becomes 0. A stored NaN would compare unequal to itself and raise a
    // change event at every call.
    m_value = std::isfinite(value) ? value : 0;
    update();
    if (m_value != before) {
        QAccessibleValueChangeEvent event(this, m_value);
        QAccessible::updateAccessibility(&event);
    }
}

void VHLevelIndicatorCell::setCriticalValue(double value)
{
    m_critical = value;
    update();
}

void VHLevelIndicatorCell::setWarningValue(double value)
{
    m_warning = value;
    update();
}

void VHLevelIndicatorCell::setMaxValue(double value)
{
    m_max = std::isfinite(value) ? value : 0;
    update();
}

QRectF VHLevelIndicatorCell::trackRect(const QRectF &frame)
{
    return QRectF(frame.x(), frame.y(), frame.width(), 2.0);
}

QRectF VHLevelIndicatorCell::barRect(const QRectF &frame) const
{
    const QRectF track = trackRect(frame);
    // A value beyond either end fills nothing or everything, and a maximum of 0
    // is no scale at all: never a bar wider than the track or one of NaN width.
    if (m_max <= 0)
        return QRectF();
    // With a value of 25, a maximum of 100 and a track 200 wide, the width is 50 and the bar
    // starts 75 from the left.
    const double fraction = std::clamp(m_value / m_max, 0.0, 1.0);
    const double width = fraction * track.width();
    if (width <= 0)
        return QRectF();
    return QRectF(track.x() + (track.width() - width) / 2.0, track.y(), width, track.height());
}

QColor VHLevelIndicatorCell::barColor() const
{
    // Both limits are inclusive and the critical one is tested first: with limits 20 and 50, 20 is
    // red, 50 amber and 51 green.
    if (m_value <= m_critical)
        return QColor::fromRgbF(0.80859375f, 0.1640625f, 0.078125f);
    if (m_value <= m_warning)
        return QColor::fromRgbF(0.9609375f, 0.59765625f, 0.06640625f);
    return QColor::fromRgbF(0.4921875f, 0.82421875f, 0.15625f);
}

QSize VHLevelIndicatorCell::sizeHint() const
{
    return { 100, 4 };
}

void VHLevelIndicatorCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF frame(rect());
    painter.fillRect(trackRect(frame), QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    const QRectF bar = barRect(frame);
    if (!bar.isEmpty())
        painter.fillRect(bar, barColor());
}
