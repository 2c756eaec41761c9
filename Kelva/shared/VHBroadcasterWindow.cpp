/*
 * Relays the application-wide focus signal as the window's own and turns close, activation and key
 * events into signals or a menu event. makeFirstResponder() emits nothing itself: moving the focus
 * makes Qt emit focusChanged, and the handler connected in the constructor announces it. The event
 * handlers pass what they do not consume on to QMainWindow.
 */
#include "VHBroadcasterWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>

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

bool VHBroadcasterWindow::makeFirstResponder(QWidget *widget)
{
    if (!widget) {
        if (QWidget *focused = focusWidget())
            focused->clearFocus();
        return true;
    }
    // setFocus() reports no failure, so unsuitable widgets are refused here. In an inactive window
    // the focus arrives only once the window is activated.
    if (widget->window() != this || !widget->isEnabled() || widget->focusPolicy() == Qt::NoFocus)
        return false;
    widget->setFocus(Qt::OtherFocusReason);
    return true;
}

void VHBroadcasterWindow::focusChanged(QWidget *old, QWidget *now)
{
    // Focus leaving for another window is announced as null; changes wholly outside this window
    // are skipped.
    const bool ours = (now && now->window() == this) || (old && old->window() == this);
    if (ours)
        Q_EMIT firstResponderWillChange(now && now->window() == this ? now : nullptr);
}

void VHBroadcasterWindow::closeEvent(QCloseEvent *event)
{
    // A refusal returns before windowWillClose(), so listeners hear only of accepted closes.
    if (m_mayClose && !m_mayClose()) {
        event->ignore();
        return;
    }
    Q_EMIT windowWillClose();
    QMainWindow::closeEvent(event);
}

void VHBroadcasterWindow::changeEvent(QEvent *event)
{
    // ActivationChange also arrives on gaining activation, hence the second test.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        Q_EMIT windowDidResignKey();
    QMainWindow::changeEvent(event);
}

void VHBroadcasterWindow::keyPressEvent(QKeyEvent *event)
{
    // Shift+F10 is the other context-menu key: whatever has the keyboard gets
    // the menu the Menu key would give it, at its current row or cursor.
    QWidget *focus = QApplication::focusWidget();
    // Shift+F10 with Ctrl or Alt falls through to the base class.
    if (event->key() == Qt::Key_F10 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier && focus
        && isAncestorOf(focus)) {
        const QRect cursor = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QPoint at = cursor.isValid() ? cursor.center() : focus->rect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at), event->modifiers());
        QCoreApplication::sendEvent(focus, &menu);
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
