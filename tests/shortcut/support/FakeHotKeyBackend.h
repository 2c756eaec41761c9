#pragma once

#include "MASHotKeyBackend.h"
#include "MASShortcut.h"

#include <QList>
#include <QSet>

// A hot-key backend for tests: it keeps the registrations in memory, refuses the
// combinations it is told are held elsewhere, and presses keys on request.
class FakeHotKeyBackend final : public MASHotKeyBackend
{
public:
    struct State
    {
        bool installed = false;
        bool canInstall = true;
        int installCount = 0;
        QList<std::pair<quint32, MASShortcut>> registered;
        QList<MASShortcut> heldElsewhere;
        int takenQueries = 0;
        std::function<void(quint32)> pressed;
    };

    explicit FakeHotKeyBackend(State *state) : m_state(state) {}

    bool install(std::function<void(quint32)> pressed) override;
    void uninstall() override;
    bool registerHotKey(quint32 id, const MASShortcut &shortcut, VHError *error) override;
    void unregisterHotKey(quint32 id) override;
    std::optional<bool> isTakenElsewhere(const MASShortcut &shortcut) override;

private:
    State *m_state;
};
