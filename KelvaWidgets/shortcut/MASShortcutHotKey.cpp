/*
 * Ties a backend hot-key registration to the lifetime of an object: create() registers it and the
 * destructor gives it up. The m_registered flag records whether there is a registration to
 * release.
 */
#include "MASShortcutHotKey.h"

#include "MASHotKeyBackend.h"

std::unique_ptr<MASShortcutHotKey> MASShortcutHotKey::create(MASHotKeyBackend &backend, quint32 carbonHotKeyID,
                                                             const MASShortcut &shortcut,
                                                             std::function<void()> handler, VHError *error)
{
    std::unique_ptr<MASShortcutHotKey> hotKey(
        new MASShortcutHotKey(backend, carbonHotKeyID, shortcut, std::move(handler)));
    // On failure the new object is destroyed with m_registered still false, so no unregister call
    // is made for an id that was never registered.
    if (!backend.registerHotKey(carbonHotKeyID, shortcut, error))
        return nullptr;
    hotKey->m_registered = true;
    return hotKey;
}

MASShortcutHotKey::MASShortcutHotKey(MASHotKeyBackend &backend, quint32 id, const MASShortcut &shortcut,
                                     std::function<void()> handler)
    : m_backend(backend)
    , m_carbonHotKeyID(id)
    , m_handler(std::move(handler))
    , m_shortcut(shortcut)
{
}

MASShortcutHotKey::~MASShortcutHotKey()
{
    uninstallExisitingHotKey();
}

void MASShortcutHotKey::uninstallExisitingHotKey()
{
    if (!m_registered)
        return;
    m_backend.unregisterHotKey(m_carbonHotKeyID);
    // Makes a repeated call harmless, including the destructor's after an earlier uninstall.
    m_registered = false;
}
