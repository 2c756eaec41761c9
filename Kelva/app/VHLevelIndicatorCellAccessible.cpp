/*
 * Presents a level bar to assistive tools as a progress bar with a numeric value. The factory
 * creates this object for a matching widget, and interface_cast() then gives access to the value
 * methods, which read the cell afresh at each call.
 */
#include "VHLevelIndicatorCellAccessible.h"

#include "VHLevelIndicatorCell.h"

#include <algorithm>

VHLevelIndicatorCellAccessible::VHLevelIndicatorCellAccessible(VHLevelIndicatorCell *cell)
    : QAccessibleWidget(cell, QAccessible::ProgressBar)
{
}

QAccessibleInterface *VHLevelIndicatorCellAccessible::factory(const QString &className, QObject *object)
{
    // The class name is checked before the static cast, which does no check itself; null leaves
    // other objects to other factories.
    if (className == QLatin1String("VHLevelIndicatorCell") && object && object->isWidgetType())
        return new VHLevelIndicatorCellAccessible(static_cast<VHLevelIndicatorCell *>(object));
    return nullptr;
}

VHLevelIndicatorCell *VHLevelIndicatorCellAccessible::cell() const
{
    return static_cast<VHLevelIndicatorCell *>(widget());
}

void *VHLevelIndicatorCellAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString VHLevelIndicatorCellAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Value)
        return QString::number(cell()->value());
    return QAccessibleWidget::text(kind);
}

QVariant VHLevelIndicatorCellAccessible::currentValue() const
{
    // Raising a negative maximum to 0 keeps the upper bound from falling below the lower one,
    // which std::clamp does not allow.
    return std::clamp(cell()->value(), 0.0, std::max(cell()->maxValue(), 0.0));
}

QVariant VHLevelIndicatorCellAccessible::maximumValue() const
{
    return std::max(cell()->maxValue(), 0.0);
}
