#pragma once

#include "VHLoginSource.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>

class Defaults;
class VHDatabase;
class VHIdleTimeSource;
class VHMainProgramLink;
class VHNotifier;
class VHScreenLockMonitor;

// The helper's own lock, apart from the store's state: hard-locked (no usable
// password: a typed one goes to the store for a full check), soft-locked (the
// store stays open behind the lock screen; a typed password is compared with
// the one it holds) and unlocked (logins may leave the helper).
//
// It follows the store's state, the screen saver and screen lock, and the
// user's idle time, and it tells the main program of every change except its
// own idle auto-lock, so that the two programs lock and unlock together.
//
// Lives on the GUI thread. setLockState() and the main program's requests may
// come from any thread; the reaction to a change runs on the setting thread,
// and whatever touches the timer goes to the GUI thread. The lock view (drawn
// elsewhere) follows the signals.
class VHHelperLock final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHHelperLock)

public:
    struct Services
    {
        VHDatabase &store;
        Defaults &defaults;
        VHIdleTimeSource &idleTime;
        VHNotifier &notifier;
        VHScreenLockMonitor *screenLock = nullptr; // null: screen locks are not followed
        int autoLockTickMs = 1000;                 // tests shorten it
    };

    static constexpr qsizetype MaxPasswordLength = 4096;

    explicit VHHelperLock(const Services &services, QObject *parent = nullptr);
    ~VHHelperLock() override;

    // Null: nothing is reported (no main program has connected yet).
    void setLink(VHMainProgramLink *link) { m_link.store(link); }

    VHHelperLockState lockState() const { return m_lockState.load(); }
    // Every setting reacts, also when the value is unchanged: logged, reported
    // (unless the don't-send flag is raised for a change to a locked state), and
    // the auto-lock timer follows.
    void setLockState(VHHelperLockState state);
    // The next change to a locked state is not reported to the main program.
    void setDontSendLock(bool dontSend) { m_dontSendLock.store(dontSend); }

    // The password typed into the lock screen (GUI thread).
    void login(const QString &typed);
    // Soft-locks, and the pending submitted login is forgotten (savableItemDropped).
    void logout();
    // doLogin from the main program (any thread). While unlocked, a password
    // other than ours means the main program has just changed the master
    // password: the store drops ours when it reads the changed config, and this
    // one is handed to it then. A changed config hard-locks without telling the
    // main program, which reads it too.
    void loginFromMainProgram(const QString &password);
    // The store now points elsewhere: the password it holds has not been checked
    // there. Hard-locks without telling the main program, which made the change.
    void storageChanged();

    void screenSaverDidStart();
    void autoLockTimerFired();
    bool isAutoLockTimerActive() const { return m_autoLockTimer.isActive(); }

Q_SIGNALS:
    void lockStateChanged(VHHelperLockState state); // the popover follows (updateView)
    void passwordAccepted();                        // empty the password field
    void wrongPassword();                           // shake the window
    void loadingChanged(bool loading);              // hide the login button, spin the progress indicator
    void databaseError();                           // show "Database error"
    void itemsUpdated();                            // rebuild the list
    void savableItemDropped();

private:
    void databaseStateChanged(int state);
    void handToStore(const QString &password);
    QString takePasswordForChangedConfig();
    void startAutoLockTimer();
    void reportIdleTimeUnavailable(const QString &reason);

    Services m_services;
    std::atomic<VHHelperLockState> m_lockState{VHHelperLockState::Hardlocked};
    std::atomic<bool> m_dontSendLock{false};
    std::atomic<bool> m_passwordHandedToStore{false}; // since the last lock-state setting
    bool m_unlockWhenLoaded = false; // the password was accepted; the items are still being read
    std::atomic<VHMainProgramLink *> m_link{nullptr};
    mutable QMutex m_changedConfigLock;
    QString m_passwordForChangedConfig; // from the main program, for the config it changed
    QTimer m_autoLockTimer;
    static constexpr int UnknownIdleTicksBeforeReport = 10;
    int m_unknownIdleTicks = 0;
    bool m_idleUnavailableReported = false;
};
