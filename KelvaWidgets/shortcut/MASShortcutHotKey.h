#pragma once

#include "MASShortcut.h"

#include <functional>
#include <memory>

class MASHotKeyBackend;

// One registered hot key. It holds its registration for exactly as long as it lives.
class MASShortcutHotKey final
{
    Q_DISABLE_COPY_MOVE(MASShortcutHotKey)

public:
    // Registers the shortcut through the backend with this id; nullptr when it refuses.
    static std::unique_ptr<MASShortcutHotKey> create(MASHotKeyBackend &backend, quint32 carbonHotKeyID,
                                                     const MASShortcut &shortcut, std::function<void()> handler,
                                                     VHError *error = nullptr);
    ~MASShortcutHotKey();

    quint32 carbonHotKeyID() const { return m_carbonHotKeyID; }
    const std::function<void()> &handler() const { return m_handler; }
    const MASShortcut &shortcut() const { return m_shortcut; }
    bool isRegistered() const { return m_registered; }

    void uninstallExisitingHotKey();

private:
    MASShortcutHotKey(MASHotKeyBackend &backend, quint32 id, const MASShortcut &shortcut,
                      std::function<void()> handler);

    MASHotKeyBackend &m_backend;
    quint32 m_carbonHotKeyID;
    std::function<void()> m_handler;
    MASShortcut m_shortcut;
    bool m_registered = false;
};
