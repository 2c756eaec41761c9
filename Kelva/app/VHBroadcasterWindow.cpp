/*
 * A main window that turns Qt's focus, activation and close events into signals of its own. Focus
 * is watched application-wide and filtered down to this window's widgets.
 */
#include "VHBroadcasterWindow.h"

#include <QApplication>
#include <QCloseEvent>

VHBroadcasterWindow::VHBroadcasterWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    connect(qApp, &QApplication::focusChanged, this, &VHBroadcasterWindow::focusChanged);
}

VHBroadcasterWindow::~VHBroadcasterWindow()
{
    // Children lose their focus while the base class destroys them.
    disconnect(qApp, &QApplication::focusChanged, this, &VHBroadcasterWindow::focusChanged);
}

// Null clears the window's focus and counts as success. A widget of another window, a disabled one
// or one that takes no focus is refused with false, and the focus stays where it was.
bool VHBroadcasterWindow::makeFirstResponder(QWidget *widget)
{
    if (!widget) {
        if (QWidget *focused = focusWidget())
            focused->clearFocus();
        return true;
    }
    if (widget->window() != this || !widget->isEnabled() || widget->focusPolicy() == Qt::NoFocus)
        return false;
    widget->setFocus(Qt::OtherFocusReason);
    return true;
}

void VHBroadcasterWindow::focusChanged(QWidget *old, QWidget *now)
{
    // Moves between two other windows are ignored. When focus leaves this window the signal
    // carries null, otherwise the widget that gained it.
    const bool ours = (now && now->window() == this) || (old && old->window() == this);
    if (ours)
        Q_EMIT firstResponderWillChange(now && now->window() == this ? now : nullptr);
}

void VHBroadcasterWindow::closeEvent(QCloseEvent *event)
{
    // Emitted before the base class handles the event, so listeners run while the window is still
    // open.
    Q_EMIT windowWillClose();
    QMainWindow::closeEvent(event);
}

void VHBroadcasterWindow::changeEvent(QEvent *event)
{
    // The event comes on gaining and on losing activation; only the loss is passed on.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        Q_EMIT windowDidResignKey();
    QMainWindow::changeEvent(event);
}
