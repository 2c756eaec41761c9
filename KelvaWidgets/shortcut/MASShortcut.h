#pragma once

#include "VHError.h"

#include <QByteArray>
#include <QKeyCombination>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QKeyEvent;

// A keyboard shortcut: one key code and a set of modifier bits, as stored in the
// settings and sent to the helper. Key codes and modifier bits are those of the
// stored format; MASKeyTable ties each code to a key position and the modifiers
// map Command→Ctrl, Control→Meta (Super), Option→Alt, Shift→Shift.
class MASShortcut final
{
public:
    static constexpr quint64 NotFound = 0x7FFFFFFFFFFFFFFFULL; // no key
    static constexpr quint64 ModifierMask = 0x1E0000;
    static constexpr quint64 Shift = 0x20000;
    static constexpr quint64 Control = 0x40000;
    static constexpr quint64 Option = 0x80000;
    static constexpr quint64 Command = 0x100000;

    MASShortcut(quint64 keyCode, quint64 modifierFlags);
    static MASShortcut shortcutWithKeyCode(quint64 keyCode, quint64 modifierFlags);
    // The key and modifiers of a key event; nothing when its key is not one we can store.
    static std::optional<MASShortcut> shortcutWithEvent(const QKeyEvent &event);
    // The shortcut an archive holds. Empty data, the archive of no shortcut and
    // anything malformed give nothing; hostile bytes are never trusted.
    static std::optional<MASShortcut> shortcutWithData(const QByteArray &data);

    // The archive of this shortcut, and the archive that stands for "no shortcut".
    QByteArray data() const;
    static QByteArray dataForNoShortcut();

    quint64 keyCode() const { return m_keyCode; }
    void setKeyCode(quint64 keyCode) { m_keyCode = keyCode; }
    quint64 modifierFlags() const { return m_modifierFlags; }
    void setModifierFlags(quint64 flags) { m_modifierFlags = flags & ModifierMask; }

    quint32 carbonKeyCode() const;
    quint32 carbonFlags() const;

    QString modifierFlagsString() const;
    // The key's text: fixed for special keys, else what the key types under the
    // active layout, upper-cased; "" for no key, null when no keymap can be had.
    QString keyCodeString() const;
    QString keyCodeStringForKeyEquivalent() const;
    QString description() const; // modifier glyphs, then the key text: the hot-key registry's key

    // The shortcut as Linux desktops write it, in Qt's own key names: "Ctrl+Shift+K",
    // "Ctrl+Return". This is what the user sees and what screen readers read.
    QString nativeText() const;
    // The held modifiers alone, written the same way ("Ctrl+Shift+"); "" for none.
    static QString modifiersNativeText(quint64 flags);

    bool isValid() const;
    bool shouldBypass() const;

    // True when a system-wide shortcut (another X client's grab) or an item of the
    // application's menus already uses the combination; the error names which.
    bool isTakenError(VHError *error) const;
    static bool isKeyEquivalent(const QString &keyEquivalent, quint64 flags, const QList<QAction *> &menu,
                                VHError *error);

    static bool allowsAnyHotkeyWithOptionModifier();
    static void setAllowsAnyHotkeyWithOptionModifier(bool allow);

    // Global hot keys (see MASHotKeyRegistry): the monitor identifier, or nothing.
    static std::optional<QString> addGlobalHotkeyMonitorWithShortcut(const MASShortcut &shortcut,
                                                                     std::function<void()> handler);
    static void removeGlobalHotkeyMonitor(const QString &identifier);

    // Conversions to and from Qt's key model.
    static quint64 flagsFromQtModifiers(Qt::KeyboardModifiers modifiers);
    static Qt::KeyboardModifiers qtModifiersFromFlags(quint64 flags);
    // The stored key code of a Qt key; `shifted` says the key's character sits on the shifted level.
    static std::optional<quint64> keyCodeForQtKey(Qt::Key key, Qt::KeyboardModifiers modifiers, bool *shifted = nullptr);

    friend bool operator==(const MASShortcut &a, const MASShortcut &b)
    {
        return a.m_keyCode == b.m_keyCode && a.m_modifierFlags == b.m_modifierFlags;
    }

private:
    quint64 m_keyCode = NotFound;
    quint64 m_modifierFlags = 0;
};
