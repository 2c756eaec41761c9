#include "VHWindowAccessible.h"

#include "VHComboBoxAccessible.h"
#include "VHLineEditAccessible.h"

#include <QWidget>

namespace {

QAccessible::Role roleOf(const QWidget *window)
{
    switch (window->windowType()) {
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        return QAccessible::Dialog;
    default:
        return QAccessible::Window;
    }
}

} // namespace

VHWindowAccessible::VHWindowAccessible(QWidget *window)
    : QAccessibleWidget(window, roleOf(window))
{
}

void VHWindowAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(&VHWindowAccessible::factory);
        // Combo boxes and line edits too: every window of the programs has them.
        QAccessible::installFactory(&VHComboBoxAccessible::factory);
        VHLineEditAccessible::install();
        return true;
    }();
    Q_UNUSED(installed)
}

QAccessibleInterface *VHWindowAccessible::factory(const QString &className, QObject *object)
{
    // Asked with each class name from the most derived one up: reaching QWidget
    // means no class on the way has an interface of its own (a QDialog or a
    // QMainWindow has), so this is a window made from a plain widget.
    if (className != QLatin1String("QWidget") || !object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (!widget->isWindow() || widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip)
        return nullptr;
    return new VHWindowAccessible(widget);
}
