/*
 * Follows the root window's _NET_ACTIVE_WINDOW property and passes the class of the active window
 * to setFrontmost(), or an empty string when none can be read. The constructor connects, asks for
 * root property events and reads the state once. From then on the notifier drives readEvents(),
 * which drains xcb's queue through takeEvents() and calls refresh() after a change. When no
 * display or screen is found the object stays idle, with a null connection and no notifier.
 */
#include "VHX11ActiveWindowMonitor.h"

#include <QLoggingCategory>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

Q_LOGGING_CATEGORY(vhActiveWindowLog, "kelva.activewindow")

std::unique_ptr<VHActiveWindowMonitor> VHActiveWindowMonitor::createSystemMonitor(QObject *parent)
{
    return std::make_unique<VHX11ActiveWindowMonitor>(parent);
}

VHX11ActiveWindowMonitor::VHX11ActiveWindowMonitor(QObject *parent)
    : VHActiveWindowMonitor(parent)
{
    if (qEnvironmentVariable("DISPLAY").isEmpty()) {
        qCInfo(vhActiveWindowLog) << "no X display: the frontmost application is not known";
        return;
    }
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect() returns an object even when it fails, and that object still has to be
        // released.
        xcb_disconnect(connection);
        qCInfo(vhActiveWindowLog) << "cannot reach the X display: the frontmost application is not known";
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The display name picks the screen: ":0.1" gives screenNumber 1, so the loop steps once.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = screens.data->root;

    static const char atomName[] = "_NET_ACTIVE_WINDOW";
    // The 0 (only_if_exists) creates the atom if need be, so a window manager started later is
    // noticed too.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof(atomName) - 1, atomName), nullptr);
    if (atom) {
        m_activeWindowAtom = atom->atom;
        std::free(atom);
    }
    // Events are selected before the first refresh(), so a change between the two is queued, not
    // missed.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &VHX11ActiveWindowMonitor::readEvents);
    refresh();
    // Waiting for replies in refresh() may have moved events from the socket into xcb's queue,
    // where the notifier cannot see them.
    readEvents();
}

VHX11ActiveWindowMonitor::~VHX11ActiveWindowMonitor()
{
    // The notifier watches the connection's descriptor, so it goes before the descriptor is
    // closed.
    m_notifier.reset();
    if (m_connection)
        xcb_disconnect(m_connection);
}

void VHX11ActiveWindowMonitor::readEvents()
{
    bool changed = takeEvents(false);
    if (xcb_connection_has_error(m_connection)) {
        qCInfo(vhActiveWindowLog) << "lost the X display: the frontmost application is no longer followed";
        m_notifier.reset();
        setFrontmost({});
        return;
    }
    // Reading the properties may carry further events into xcb's queue without
    // waking the notifier: look at those too.
    while (changed) {
        refresh();
        changed = takeEvents(true);
    }
}

bool VHX11ActiveWindowMonitor::takeEvents(bool queuedOnly)
{
    bool changed = false;
    // Drains the queue instead of stopping at the first match, so a burst of changes costs one
    // refresh().
    while (xcb_generic_event_t *event
           = queuedOnly ? xcb_poll_for_queued_event(m_connection) : xcb_poll_for_event(m_connection)) {
        // The top bit marks events sent by another client: 28 and 156 both count as
        // PropertyNotify.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
            if (notify->window == m_root && notify->atom == m_activeWindowAtom)
                changed = true;
        }
        std::free(event);
    }
    return changed;
}

void VHX11ActiveWindowMonitor::refresh()
{
    if (!m_activeWindowAtom)
        return;
    xcb_window_t window = XCB_WINDOW_NONE;
    if (xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, m_root, m_activeWindowAtom, XCB_ATOM_WINDOW, 0, 1),
            nullptr)) {
        // A missing property has format 0, which leaves window at XCB_WINDOW_NONE.
        if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            std::memcpy(&window, xcb_get_property_value(reply), sizeof(window));
        std::free(reply);
    }
    QString application;
    if (window != XCB_WINDOW_NONE) {
        // WM_CLASS is "instance\0class\0"; the class names the application.
        if (xcb_get_property_reply_t *reply = xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
                nullptr)) {
            const int length = xcb_get_property_value_length(reply);
            if (reply->format == 8 && length > 0) {
                const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply)), length);
                // "xterm\0XTerm\0" splits into "xterm", "XTerm" and an empty part; a value without
                // a NUL gives one part and no name.
                const QList<QByteArray> parts = value.split('\0');
                if (parts.size() >= 2)
                    application = QString::fromLocal8Bit(parts.at(1));
            }
            std::free(reply);
        }
    }
    setFrontmost(application);
}
