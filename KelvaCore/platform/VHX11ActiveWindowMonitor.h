#pragma once

#include "VHActiveWindowMonitor.h"

#include <QSocketNotifier>

#include <memory>

struct xcb_connection_t;

// The X11 implementation of VHActiveWindowMonitor, on a connection of its own:
// property changes of the root window arrive through a socket notifier, and the
// active window's WM_CLASS is read whenever _NET_ACTIVE_WINDOW changes.
class VHX11ActiveWindowMonitor final : public VHActiveWindowMonitor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHX11ActiveWindowMonitor)

public:
    explicit VHX11ActiveWindowMonitor(QObject *parent = nullptr);
    ~VHX11ActiveWindowMonitor() override;

    bool isConnected() const { return m_connection != nullptr; }

private:
    void readEvents();
    bool takeEvents(bool queuedOnly); // whether _NET_ACTIVE_WINDOW changed
    void refresh();

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    quint32 m_activeWindowAtom = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
