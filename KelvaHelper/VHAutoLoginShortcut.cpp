/*
 * Carries out grab and release requests by adding the shortcut to the hot-key registry and
 * removing it again. The public calls only queue the work to the thread this object lives on,
 * where the registry's identifier is kept; that identifier tells whether the key is held and makes
 * repeated requests do nothing.
 */
#include "VHAutoLoginShortcut.h"

#include "Defaults.h"
#include "MASHotKeyRegistry.h"
#include "MASShortcut.h"
#include "VHActiveWindowMonitor.h"
#include "VHSettingsKeys.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(vhAutoLoginLog, "kelva.helper.autologin")

VHAutoLoginShortcut::VHAutoLoginShortcut(Defaults &defaults, const VHActiveWindowMonitor &activeWindow,
                                         QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_activeWindow(activeWindow)
{
}

VHAutoLoginShortcut::~VHAutoLoginShortcut()
{
    // Called directly, since a queued call would be dropped together with the object.
    releaseNow();
}

QString VHAutoLoginShortcut::frontmostApplication() const
{
    return m_activeWindow.frontmostApplication();
}

void VHAutoLoginShortcut::grab()
{
    // Queued even from the object's own thread, so the caller never waits and requests run in the
    // order they were posted.
    QMetaObject::invokeMethod(this, &VHAutoLoginShortcut::grabNow, Qt::QueuedConnection);
}

void VHAutoLoginShortcut::release()
{
    QMetaObject::invokeMethod(this, &VHAutoLoginShortcut::releaseNow, Qt::QueuedConnection);
}

void VHAutoLoginShortcut::grabNow()
{
    if (!m_monitor.isNull())
        return;
    // Read afresh at each grab, so a changed shortcut is picked up by the first grab after a
    // release.
    const std::optional<MASShortcut> shortcut
        = MASShortcut::shortcutWithData(m_defaults.dataValue(VHSettingsKeys::ShortcutKeyAutoLogin));
    if (!shortcut)
        return;
    VHError error;
    const std::optional<QString> monitor = MASHotKeyRegistry::add(
        *shortcut,
        [this] {
            // Looked up at the press, so the handler may be set or replaced while the key is held.
            if (m_pressed)
                m_pressed();
        },
        &error);
    // m_monitor stays null on failure, so the next grab request tries again.
    if (!monitor) {
        qCWarning(vhAutoLoginLog).noquote() << "Couldn't install hotkey:" << error.toString();
        return;
    }
    m_monitor = *monitor;
}

void VHAutoLoginShortcut::releaseNow()
{
    if (m_monitor.isNull())
        return;
    MASHotKeyRegistry::remove(m_monitor);
    m_monitor.clear();
}
