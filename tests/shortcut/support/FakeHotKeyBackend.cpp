/*
 * Each method works on the State its creator passed in, so a test can arrange refusals beforehand,
 * then inspect the registrations or fire the stored callback itself.
 */
#include "FakeHotKeyBackend.h"

bool FakeHotKeyBackend::install(std::function<void(quint32)> pressed)
{
    // A refused install changes nothing in the state, so installCount counts successes.
    if (!m_state->canInstall)
        return false;
    m_state->installed = true;
    ++m_state->installCount;
    m_state->pressed = std::move(pressed);
    return true;
}

void FakeHotKeyBackend::uninstall()
{
    m_state->installed = false;
    m_state->pressed = nullptr;
}

bool FakeHotKeyBackend::registerHotKey(quint32 id, const MASShortcut &shortcut, VHError *error)
{
    if (m_state->heldElsewhere.contains(shortcut)) {
        vhSetError(error, {QStringLiteral("MASShortcut"), 4, QStringLiteral("held elsewhere")});
        return false;
    }
    m_state->registered.append({id, shortcut});
    return true;
}

void FakeHotKeyBackend::unregisterHotKey(quint32 id)
{
    // An id that is not registered removes nothing.
    m_state->registered.removeIf([id](const auto &entry) { return entry.first == id; });
}

std::optional<bool> FakeHotKeyBackend::isTakenElsewhere(const MASShortcut &shortcut)
{
    ++m_state->takenQueries;
    return m_state->heldElsewhere.contains(shortcut);
}
