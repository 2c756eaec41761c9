/*
 * Talks to the X server over a connection of its own, to read and move the input focus and to
 * inject key events through the XTest extension. Text passes from type() to key() one character at
 * a time, and key() sends a press and a release through fake(), which turns a symbol into a key
 * code.
 */
#include "XSession.h"

#include <cstdlib>
#include <xcb/xtest.h>

XSession::XSession()
    : m_connection(xcb_connect(nullptr, nullptr))
    , m_symbols(xcb_key_symbols_alloc(m_connection))
{
}

XSession::~XSession()
{
    xcb_key_symbols_free(m_symbols);
    xcb_disconnect(m_connection);
}

xcb_window_t XSession::focus()
{
    // A failed request gives a null reply, reported as XCB_WINDOW_NONE; free() accepts the null.
    xcb_get_input_focus_reply_t *reply
        = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
    const xcb_window_t window = reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return window;
}

QByteArray XSession::name(xcb_window_t window)
{
    // The length is counted in units of four bytes, so up to 1024 bytes of the title are read.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
        nullptr);
    QByteArray value;
    if (reply)
        value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

void XSession::setFocus(xcb_window_t window)
{
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    // xcb only queues the request; without the flush the focus might not move until later traffic.
    xcb_flush(m_connection);
}

void XSession::fake(uint8_t type, xcb_keysym_t symbol)
{
    // The array is allocated for the caller, and null when no key carries the symbol: such a
    // symbol is skipped silently.
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, symbol);
    if (!codes)
        return;
    const xcb_keycode_t code = codes[0];
    std::free(codes);
    xcb_test_fake_input(m_connection, type, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
}

void XSession::key(xcb_keysym_t symbol, bool control)
{
    if (control)
        fake(XCB_KEY_PRESS, KeyControl);
    fake(XCB_KEY_PRESS, symbol);
    fake(XCB_KEY_RELEASE, symbol);
    if (control)
        fake(XCB_KEY_RELEASE, KeyControl);
    xcb_flush(m_connection);
}

void XSession::type(const QString &text)
{
    for (const QChar c : text)
        key(c.unicode());
}
