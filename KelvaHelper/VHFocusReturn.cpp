/*
 * Asks the X server, over Qt's own xcb connection, which window is active, and later requests that
 * this window be activated again. remember() has to run before the helper's window takes the
 * focus, or it would store that window instead; giveBack() uses up what was stored. The small
 * functions at the top turn a missing connection, a failed request or an unexpected reply into
 * null, zero or false, so both methods treat failure as having no window.
 */
#include "VHFocusReturn.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <utility>

namespace {

// xcb allocates its replies with malloc, so they have to go to free() and not to delete.
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_connection_t *connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t *c)
{
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    return screens.rem > 0 ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    // The 1 asks for an existing atom only: a name nobody has interned gives none, and
    // windowProperty() then answers without asking the server.
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(qstrlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t windowProperty(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property)
{
    if (property == XCB_ATOM_NONE)
        return XCB_WINDOW_NONE;
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr));
    // The request reads one 32-bit unit, so a usable value is 4 bytes long; a property that is not
    // set comes back with another type and ends as no window.
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return XCB_WINDOW_NONE;
    return *static_cast<xcb_window_t *>(xcb_get_property_value(reply.get()));
}

bool isViewable(xcb_connection_t *c, xcb_window_t window)
{
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    // A window destroyed since remember() yields an error and no reply, which counts as not
    // viewable. The X server refuses to focus a window that is not viewable.
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

} // namespace

quint32 VHFocusReturn::focusedWindow()
{
    xcb_connection_t *c = connection();
    if (!c)
        return 0;
    Reply<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!reply || reply->focus == XCB_WINDOW_NONE || reply->focus == XCB_INPUT_FOCUS_POINTER_ROOT
        || reply->focus == rootWindow(c))
        return 0;
    return reply->focus;
}

void VHFocusReturn::remember()
{
    m_window = 0;
    xcb_connection_t *c = connection();
    if (!c)
        return;
    // The window manager's idea of the active window is the top-level one; the
    // input focus may sit in a child of it.
    const xcb_window_t active = windowProperty(c, rootWindow(c), atom(c, "_NET_ACTIVE_WINDOW"));
    m_window = active != XCB_WINDOW_NONE ? active : focusedWindow();
}

void VHFocusReturn::giveBack(WId own)
{
    // Emptied before any check, so a second call without a new remember() does nothing.
    const xcb_window_t window = std::exchange(m_window, 0);
    xcb_connection_t *c = connection();
    if (!c || window == XCB_WINDOW_NONE || window == own || !isViewable(c, window))
        return;
    if (const quint32 focused = focusedWindow(); focused != 0 && focused != own)
        return;
    const xcb_window_t root = rootWindow(c);
    if (windowProperty(c, root, atom(c, "_NET_SUPPORTING_WM_CHECK")) != XCB_WINDOW_NONE) {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom(c, "_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 2; // a pager's request: the window manager honours it
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&event));
    } else {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    }
    // The requests above are only buffered; without the flush they could wait until something else
    // is sent.
    xcb_flush(c);
}
