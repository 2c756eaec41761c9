#pragma once

#include <QByteArray>
#include <QString>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

// The test's own connection to the X server: what has the input focus, and keys
// typed as a user would (XTest), into whatever window has it.
class XSession
{
public:
    static constexpr xcb_keysym_t KeyDown = 0xff54;
    static constexpr xcb_keysym_t KeyReturn = 0xff0d;
    static constexpr xcb_keysym_t KeyEscape = 0xff1b;
    static constexpr xcb_keysym_t KeyControl = 0xffe3;

    XSession();
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    xcb_window_t focus();
    // The window's title (WM_NAME).
    QByteArray name(xcb_window_t window);
    // Moves the input focus, as a click on another window or another program's
    // activation does.
    void setFocus(xcb_window_t window);
    // Presses and releases a key, with Control held down when asked.
    void key(xcb_keysym_t symbol, bool control = false);
    // Types text of lower-case letters, digits, spaces and the punctuation that
    // needs no Shift (its characters are their own key symbols).
    void type(const QString &text);

private:
    void fake(uint8_t type, xcb_keysym_t symbol);

    xcb_connection_t *m_connection;
    xcb_key_symbols_t *m_symbols;
};
