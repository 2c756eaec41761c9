#include "VHLockCurtain.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

const char *const ShowWithoutActivating = "_q_showWithoutActivating";

// A question has something to cancel; a message, with its one button, only
// something to read: it waits for the unlock instead.
bool isQuestion(const QWidget *window)
{
    const auto *box = qobject_cast<const QMessageBox *>(window);
    return box && box->buttons().size() > 1;
}

// Rejecting a progress dialog would cancel its work or hide what it shows
// for good: it is hidden instead.
bool isCancelledAtLock(const QWidget *window)
{
    if (qobject_cast<const QMessageBox *>(window))
        return isQuestion(window);
    return qobject_cast<const QDialog *>(window) && !qobject_cast<const QProgressDialog *>(window);
}

} // namespace

VHLockCurtain::VHLockCurtain(QWidget *mainWindow, QObject *parent)
    : QObject(parent)
    , m_mainWindow(mainWindow)
{
}

VHLockCurtain::~VHLockCurtain()
{
    forget();
}

bool VHLockCurtain::isOurs(const QWidget *widget) const
{
    return widget && widget->isWindow() && widget != m_mainWindow && widget->windowType() != Qt::ToolTip
           && widget->windowType() != Qt::Desktop;
}

void VHLockCurtain::lower()
{
    if (!m_down) {
        m_down = true;
        // Sees every window that opens or closes while locked.
        qApp->installEventFilter(this);
    }
    // Questions first: cancelling one may take down the sheet it sits on.
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (isOurs(window) && window->isVisible())
            windows.append(window);
    }
    std::stable_partition(windows.begin(), windows.end(),
                          [](const QPointer<QWidget> &window) { return isQuestion(window); });
    for (const QPointer<QWidget> &window : std::as_const(windows)) {
        if (window && window->isVisible())
            put(window);
    }
}

void VHLockCurtain::put(QWidget *window)
{
    if (window->windowType() == Qt::Popup) {
        window->close();
        return;
    }
    if (isCancelledAtLock(window)) {
        // As Escape: a question answers Cancel, a chooser chooses nothing, a
        // sheet that waits on the user gives up. A sheet whose work still runs
        // refuses, and is hidden until its work ends or the unlock.
        static_cast<QDialog *>(window)->reject();
        if (!window->isVisible())
            return;
    }
    hide(window);
}

void VHLockCurtain::hide(QWidget *window)
{
    if (!m_hidden.contains(window)) {
        m_hidden.append(window);
        // Work that ends while locked takes its sheet down for good.
        if (auto *dialog = qobject_cast<QDialog *>(window))
            connect(dialog, &QDialog::finished, this, [this, dialog] { release(dialog); });
    }
    window->hide();
}

void VHLockCurtain::release(QWidget *window)
{
    m_hidden.removeAll(window);
    disconnect(window, nullptr, this, nullptr);
}

void VHLockCurtain::raise(bool activate)
{
    if (!m_down)
        return;
    m_down = false;
    qApp->removeEventFilter(this);
    const QList<QPointer<QWidget>> hidden = std::exchange(m_hidden, {});
    // The main window, where the password was typed, is active again, and what
    // was hidden comes back above it, as it was at the lock.
    if (activate && m_mainWindow)
        m_mainWindow->activateWindow();
    for (const QPointer<QWidget> &window : hidden) {
        if (!window)
            continue;
        disconnect(window, nullptr, this, nullptr);
        if (activate) {
            window->show();
            window->raise();
            continue;
        }
        // A window manager gives a window that appears the keyboard unless the
        // window asks it not to. Qt reads the attribute only when it makes the
        // native window; a window that was shown before reads this property of
        // its QWindow at each show.
        QWindow *handle = window->windowHandle();
        const QVariant before = handle ? handle->property(ShowWithoutActivating) : QVariant();
        if (handle)
            handle->setProperty(ShowWithoutActivating, true);
        window->show();
        if (handle)
            handle->setProperty(ShowWithoutActivating, before);
    }
}

void VHLockCurtain::forget()
{
    if (m_down)
        qApp->removeEventFilter(this);
    m_down = false;
    for (const QPointer<QWidget> &window : std::exchange(m_hidden, {})) {
        if (window)
            disconnect(window, nullptr, this, nullptr);
    }
}

QList<QWidget *> VHLockCurtain::hidden() const
{
    QList<QWidget *> windows;
    for (const QPointer<QWidget> &window : m_hidden) {
        if (window)
            windows.append(window);
    }
    return windows;
}

bool VHLockCurtain::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_down || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // A hidden window closed meanwhile stays closed.
    if (event->type() == QEvent::Close && !widget->isVisible() && m_hidden.contains(widget)) {
        release(widget);
        return false;
    }
    // A window that opens while locked (the message of work that ended, say)
    // waits for the unlock. It is taken down once it has finished showing.
    if (event->type() == QEvent::Show && isOurs(widget) && widget->windowType() != Qt::Popup) {
        QTimer::singleShot(0, this, [this, shown = QPointer<QWidget>(widget)] {
            if (m_down && shown && shown->isVisible())
                hide(shown);
        });
    }
    return false;
}
