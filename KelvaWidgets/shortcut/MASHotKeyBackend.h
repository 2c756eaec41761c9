#pragma once

#include "VHError.h"

#include <functional>
#include <optional>

class MASShortcut;

// The facility that turns a shortcut into a system-wide hot key. The registry
// calls it on the GUI thread only. MASX11HotKeyBackend is the X11 implementation;
// tests put in a double.
class MASHotKeyBackend
{
public:
    virtual ~MASHotKeyBackend() = default;

    // Starts delivering presses to `pressed` (with the id given at registration).
    // False when the platform offers no global hot keys.
    [[nodiscard]] virtual bool install(std::function<void(quint32 id)> pressed) = 0;
    virtual void uninstall() = 0;

    // Takes the combination for this process; false (and nothing held) when the
    // system refuses it, for instance because another program holds it.
    [[nodiscard]] virtual bool registerHotKey(quint32 id, const MASShortcut &shortcut, VHError *error) = 0;
    virtual void unregisterHotKey(quint32 id) = 0;

    // Whether another program holds the combination; nothing when that cannot be told.
    virtual std::optional<bool> isTakenElsewhere(const MASShortcut &shortcut) = 0;
};
