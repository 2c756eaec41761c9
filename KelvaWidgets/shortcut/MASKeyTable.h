#pragma once

#include <QString>

#include <optional>

// Fixed facts about the stored key codes: the key position (XKB key name) of
// each code, and the fixed texts of the keys whose names do not depend on the
// keyboard layout. Stored shortcuts keep these codes, so the tables never change.
class MASKeyTable final
{
public:
    MASKeyTable() = delete;

    // The XKB key name ("AC01", "RTRN") of a key code, or null when the code names no key.
    static QString xkbKeyName(quint64 keyCode);
    // The key code of an XKB key name, or nothing.
    static std::optional<quint64> keyCodeForXkbName(const QString &name);
    // The layout-independent text of a key ("↩", "F5", "Space"), or a null string
    // when the key is named by the keyboard layout.
    static QString fixedText(quint64 keyCode);
    // F1 to F20: the function-key number, else 0.
    static int functionKeyNumber(quint64 keyCode);
};
