/*
 * Two line edits, a frameless plain one and one that masks its input, which get their parent
 * widget repainted after a focus change. Both let QLineEdit handle the event first and then queue
 * the repaint through one shared helper.
 */
#include "VHDynamicTextField.h"

#include "VHAccessibilityEvents.h"

#include <QPointer>
#include <QTimer>

namespace {

void redrawContainerLater(QWidget *field)
{
    // The parent is looked up when the timer fires, so a field moved meanwhile repaints its new
    // parent.
    QTimer::singleShot(0, field, [field = QPointer<QWidget>(field)] {
        if (field && field->parentWidget())
            field->parentWidget()->update();
    });
}

} // namespace

VHDynamicTextField::VHDynamicTextField(QWidget *parent)
    : QLineEdit(parent)
{
    setFrame(false);
}

void VHDynamicTextField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    redrawContainerLater(this);
}

void VHDynamicTextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    redrawContainerLater(this);
}

VHDynamicSecureTextField::VHDynamicSecureTextField(QWidget *parent)
    : QLineEdit(parent)
{
    VHAccessibilityEvents::install();
    setEchoMode(QLineEdit::Password);
}

void VHDynamicSecureTextField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    redrawContainerLater(this);
}

void VHDynamicSecureTextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    redrawContainerLater(this);
}
