#include "VHAccessibilityEvents.h"

#include "VHLineEditAccessible.h"

#include <QAccessible>
#include <QLineEdit>
#include <QWidget>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <memory>

namespace {

QAccessible::UpdateHandler previousHandler = nullptr;

// The field whose text the event is about, when that text is concealed.
QLineEdit *concealedField(const QAccessibleEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(event->object());
    return field && field->echoMode() != QLineEdit::Normal ? field : nullptr;
}

// A caret move of a widget without the keyboard, which a screen reader would
// take for the focus.
bool isStrayCaretMove(const QAccessibleEvent *event)
{
    if (event->type() != QAccessible::TextCaretMoved)
        return false;
    auto *widget = qobject_cast<QWidget *>(event->object());
    return widget && !widget->hasFocus();
}

// The event as it may reach the bus: the same change, with mask characters
// for the text; null when the event carries no concealed text.
std::unique_ptr<QAccessibleEvent> maskedCopy(QAccessibleEvent *event)
{
    switch (event->type()) {
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
        break;
    default:
        return nullptr;
    }
    QLineEdit *field = concealedField(event);
    if (!field)
        return nullptr;
    std::unique_ptr<QAccessibleTextCursorEvent> copy;
    if (event->type() == QAccessible::TextInserted) {
        auto *inserted = static_cast<QAccessibleTextInsertEvent *>(event);
        copy = std::make_unique<QAccessibleTextInsertEvent>(
            field, inserted->changePosition(), VHLineEditAccessible::mask(field, inserted->textInserted().size()));
        copy->setCursorPosition(inserted->cursorPosition());
    } else if (event->type() == QAccessible::TextRemoved) {
        auto *removed = static_cast<QAccessibleTextRemoveEvent *>(event);
        copy = std::make_unique<QAccessibleTextRemoveEvent>(
            field, removed->changePosition(), VHLineEditAccessible::mask(field, removed->textRemoved().size()));
        copy->setCursorPosition(removed->cursorPosition());
    } else {
        auto *updated = static_cast<QAccessibleTextUpdateEvent *>(event);
        copy = std::make_unique<QAccessibleTextUpdateEvent>(field, updated->changePosition(),
            VHLineEditAccessible::mask(field, updated->textRemoved().size()), VHLineEditAccessible::mask(field, updated->textInserted().size()));
        copy->setCursorPosition(updated->cursorPosition());
    }
    return copy;
}

} // namespace

void VHAccessibilityEvents::install()
{
    static const bool installed = [] {
        previousHandler = QAccessible::installUpdateHandler(&VHAccessibilityEvents::handle);
        return true;
    }();
    Q_UNUSED(installed)
}

void VHAccessibilityEvents::handle(QAccessibleEvent *event)
{
    if (isStrayCaretMove(event))
        return;
    if (std::unique_ptr<QAccessibleEvent> masked = maskedCopy(event))
        passOn(masked.get());
    else
        passOn(event);
}

void VHAccessibilityEvents::passOn(QAccessibleEvent *event)
{
    if (previousHandler) {
        previousHandler(event);
        return;
    }
    // With no handler before this one, the event goes to the platform's bridge
    // (the accessibility bus), where Qt sends it when no handler is installed.
    // Not through QAccessible::updateAccessibility once more: that applies a
    // table's model change to the table's cache a second time, and the cached
    // header cells would move twice as far as the rows did.
    if (QPlatformIntegration *platform = QGuiApplicationPrivate::platformIntegration())
        if (QPlatformAccessibility *bridge = platform->accessibility())
            bridge->notifyAccessibilityUpdate(event);
}
