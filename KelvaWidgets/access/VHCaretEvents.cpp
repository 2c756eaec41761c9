#include "VHCaretEvents.h"

#include <QAccessible>
#include <QWidget>

namespace {

QAccessible::UpdateHandler previousHandler = nullptr;

} // namespace

void VHCaretEvents::install()
{
    static const bool installed = [] {
        previousHandler = QAccessible::installUpdateHandler(&VHCaretEvents::handle);
        return true;
    }();
    Q_UNUSED(installed)
}

void VHCaretEvents::handle(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::TextCaretMoved) {
        if (auto *widget = qobject_cast<QWidget *>(event->object()); widget && !widget->hasFocus())
            return;
    }
    if (previousHandler) {
        previousHandler(event);
        return;
    }
    // Qt gives an event to the platform's bridge only while no handler is
    // installed: step aside for this one event, and put back whichever handler
    // was in front (another one installed after this may have passed it on).
    const QAccessible::UpdateHandler current = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(current);
}
