#pragma once

#include "VHAutoLoginHotKey.h"

#include <QObject>
#include <QString>

#include <functional>

class Defaults;
class VHActiveWindowMonitor;

// The auto-login shortcut of the "ShortcutKeyAutoLogin" default as a global
// hot key, grabbed only on request, and the frontmost application as the
// active-window monitor sees it. Grabs and releases run on the GUI thread
// (queued from elsewhere); a grab the X server refuses is logged.
class VHAutoLoginShortcut final : public QObject, public VHAutoLoginHotKey
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHAutoLoginShortcut)

public:
    VHAutoLoginShortcut(Defaults &defaults, const VHActiveWindowMonitor &activeWindow, QObject *parent = nullptr);
    ~VHAutoLoginShortcut() override;

    // What a press of the shortcut does (GUI thread).
    void setPressedHandler(std::function<void()> handler) { m_pressed = std::move(handler); }

    QString frontmostApplication() const override;
    void grab() override;
    void release() override;

    bool isGrabbed() const { return !m_monitor.isNull(); } // GUI thread

private:
    void grabNow();
    void releaseNow();

    Defaults &m_defaults;
    const VHActiveWindowMonitor &m_activeWindow;
    std::function<void()> m_pressed;
    QString m_monitor; // the registry's identifier while grabbed
};
