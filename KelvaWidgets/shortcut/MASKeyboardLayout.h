#pragma once

#include <QString>

#include <optional>

struct xkb_keymap;

// The keyboard layout that names keys for display and finds the key position of
// a typed character. Under X11 it is the server's keymap and active layout group
// (refreshed when the server announces a new mapping); elsewhere, or when the
// server gives none, a default "us" keymap. Thread-safe.
class MASKeyboardLayout final
{
public:
    MASKeyboardLayout() = delete;

    // The text that the key at this position types on its first level under the
    // active layout, dead keys giving their accent; "" when it types nothing and
    // a null string when no keymap can be had at all.
    static QString keyText(const QString &xkbKeyName);

    struct KeyPosition
    {
        QString xkbKeyName;
        bool shifted = false; // the character sits on the shifted level of that key
    };
    // The key that types this character under the active layout (letters match
    // either case), first level preferred.
    static std::optional<KeyPosition> positionOfCharacter(char32_t character);

    // The key code that the active keymap gives a key position, or 0.
    static quint32 keycodeForName(const QString &xkbKeyName);
    // The key position of a keymap key code, or a null string.
    static QString nameForKeycode(quint32 keycode);

    // Tests: use this keymap (a reference is taken; nullptr goes back to the real one).
    static void setKeymapForTesting(xkb_keymap *keymap);
    // Forget the cached keymap; the next call fetches it again.
    static void invalidate();
};
