#pragma once

#include "VHShellServices.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class VHLockView;

// Decides when the main window locks and unlocks, and keeps that state: the
// sign-in with its growing wait after wrong passwords, the auto-lock after the
// idle time (deferred while the detail pane is busy), the lock on a screen lock
// or an inactive window, the store's states as the lock screen shows them, and
// the helper's login and logout that go with each. The window shows the result
// (lock screen, panes, transition) when locked() and unlocked() arrive.
//
// Every lock goes through the store (its password is dropped) and every unlock
// comes from it (state 5 while locked). Locked from creation. GUI thread only.
class VHLockController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHLockController)

public:
    VHLockController(const VHShellServices &services, VHLockView &lockView, QObject *parent = nullptr);
    ~VHLockController() override;

    bool isLocked() const { return m_locked; }
    // Wrong passwords since the last successful load; from 3 on, each try waits
    // 2 s per wrong password before it reaches the store.
    int wrongPasswordCounter() const { return m_wrongPasswordCounter; }
    // Set by an auto-lock: the lock it causes leaves the helper logged in (the
    // helper has an auto-lock of its own).
    bool dontSendLogout() const { return m_dontSendLogout; }
    void setDontSendLogout(bool on) { m_dontSendLogout = on; }
    bool isAutoLockTimerActive() const { return m_autoLockTimer.isActive(); }
    // While this answers true an auto-lock waits (the detail pane is writing).
    void setBusyCheck(std::function<bool()> busy) { m_busy = std::move(busy); }

    // The lock screen's sign-in: the field's text goes to the store, at once or
    // after the wait; each press during a wait is one more try with the text of
    // the moment it runs. Ignored while unlocked or while the assistant is shown.
    void signIn();
    // Drops the store's password now and tells the helper (unless an auto-lock
    // asked not to); the window shows the lock screen on locked().
    void lock();
    // The store has loaded: the helper gets the password, auto-lock starts; the
    // window shows the panes on unlocked().
    void unlock();
    // Whether the last unlock came from a password typed into the lock screen,
    // rather than from the helper's window or another source: only then has the
    // user been working in the main window.
    bool wasUnlockedByTyping() const { return m_unlockedByTyping; }
    // A store state while the assistant is not shown (state 2, the deleted
    // database, is the window's: it brings the assistant back).
    void displayState(int state);
    void busyStateChanged(bool busy);
    // The main window stopped being the active window.
    void windowDeactivated();

    // The set-up assistant replaces the lock screen and the panes: locked, no
    // sign-in, no auto-lock, and no message to the helper.
    void assistantShown();
    // The assistant is gone: an existing database waits for its password
    // (`locked`), or a new one was opened and the panes show.
    void assistantHidden(bool locked);

Q_SIGNALS:
    // A lock begins, before the store's password is dropped.
    void willLock();
    void locked();
    void unlocked();

private:
    void tryPassword();
    void cancelPendingSignIns();
    void autoLockTick();
    void autoLock();
    void screenLocked();

    VHShellServices m_services;
    VHLockView &m_lockView;
    std::function<bool()> m_busy;
    QTimer m_autoLockTimer;
    std::unique_ptr<QObject> m_pendingSignIns; // parent of the delayed sign-in tries
    bool m_locked = true;
    bool m_assistantShown = false;
    bool m_dontSendLogout = false;
    bool m_lockWhenPossible = false;
    bool m_idleUnavailableReported = false;
    bool m_passwordTyped = false; // a typed password went to the store and awaits its check
    bool m_unlockedByTyping = false;
    int m_wrongPasswordCounter = 0;
};
