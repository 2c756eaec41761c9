/*
 * Runs the lock state of the main window between the lock screen, the password store and the
 * helper. A typed password goes to the store, and the outcome comes back through displayState(),
 * which calls unlock() or lock(). A one-second timer checks the idle time while unlocked and locks
 * by dropping the store's password. m_locked guards these paths against repeating a transition,
 * and while the assistant is shown store states and sign-ins are ignored.
 */
#include "VHLockController.h"

#include "Defaults.h"
#include "VHBackups.h"
#include "VHDatabase.h"
#include "VHHelperProxy.h"
#include "VHIdleTimeSource.h"
#include "VHLockView.h"
#include "VHNotifier.h"
#include "VHPackagePaths.h"
#include "VHScreenLockMonitor.h"
#include "VHSettingsKeys.h"
#include "VHTiming.h"

#include <QDir>
#include <QLoggingCategory>

#include <utility>

Q_LOGGING_CATEGORY(vhLockLog, "kelva.lock")

VHLockController::VHLockController(const VHShellServices &services, VHLockView &lockView, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_lockView(lockView)
    , m_busy([] { return false; })
    , m_pendingSignIns(std::make_unique<QObject>())
{
    m_autoLockTimer.setInterval(VHTiming::ms(1.0));
    connect(&m_autoLockTimer, &QTimer::timeout, this, &VHLockController::autoLockTick);
    connect(&m_lockView, &VHLockView::signInRequested, this, &VHLockController::signIn);
    connect(
        &m_services.screenLock, &VHScreenLockMonitor::screenLocked, this, &VHLockController::screenLocked);
    m_lockView.clearError();
}

VHLockController::~VHLockController() = default;

// ---------------------------------------------------------------------------
// Sign-in with the wait after wrong passwords

void VHLockController::signIn()
{
    if (!m_locked || m_assistantShown)
        return;
    if (m_wrongPasswordCounter < 3) {
        tryPassword();
        return;
    }
    // The field takes no typing while a try waits, so a second press could only
    // send the same text again, and a wrong one would lengthen the next wait:
    // the waiting try is the one. An unlock or a lock cancels it.
    if (m_lockView.isWaiting())
        return;
    // The third wrong password brings the counter to 3, so the next try waits 6 seconds, the one
    // after another failure 8.
    const int seconds = 2 * m_wrongPasswordCounter;
    m_lockView.showWait(seconds);
    // The pending object is the timer's context: destroying it drops the try. The password is read
    // when the timer fires, not when the button was pressed.
    QTimer::singleShot(VHTiming::ms(seconds), m_pendingSignIns.get(), [this] {
        m_lockView.endWait();
        if (m_locked)
            tryPassword();
    });
}

void VHLockController::tryPassword()
{
    const QString password = m_lockView.password();
    if (password.isEmpty())
        return;
    // Set before the store gets the password, so that an unlock resulting from it finds the flag
    // already set.
    m_passwordTyped = true;
    m_services.store.setPassword(password);
}

void VHLockController::cancelPendingSignIns()
{
    // Destroying the old object cancels a waiting try, and the new one serves as context for the
    // next.
    m_pendingSignIns = std::make_unique<QObject>();
    m_lockView.endWait();
}

// ---------------------------------------------------------------------------
// Lock and unlock

void VHLockController::lock()
{
    // The flag covers one lock: it is used up here, and the next lock logs the helper out again.
    if (m_dontSendLogout)
        m_dontSendLogout = false;
    else
        m_services.helper.logout();
    Q_EMIT willLock();
    // Set before the store's password is dropped, so a state change reported during that call
    // finds the window locked and does not start a second lock().
    m_locked = true;
    m_passwordTyped = false;
    m_services.store.setPassword(QString());
    m_autoLockTimer.stop();
    cancelPendingSignIns();
    m_lockView.clearPassword();
    Q_EMIT locked();
}

void VHLockController::unlock()
{
    m_services.helper.login(m_services.store.getPassword());
    m_locked = false;
    // Takes the typed flag and clears it in one step, so a later unlock from another source does
    // not count as typed.
    m_unlockedByTyping = std::exchange(m_passwordTyped, false);
    m_lockWhenPossible = false;
    cancelPendingSignIns();
    m_lockView.clearPassword();
    // Always the one timer: starting it again only restarts it.
    m_autoLockTimer.start(VHTiming::ms(1.0));
    Q_EMIT unlocked();
}

void VHLockController::assistantShown()
{
    // Changes the state without emitting willLock() or locked() and leaves the store's password as
    // it is.
    m_assistantShown = true;
    m_locked = true;
    m_passwordTyped = false;
    m_autoLockTimer.stop();
    cancelPendingSignIns();
}

void VHLockController::assistantHidden(bool locked)
{
    m_assistantShown = false;
    if (locked) {
        m_locked = true;
        m_lockView.clearPassword();
        return;
    }
    // Like the locked branch, this one emits no signal: unlocked() is not sent for a database the
    // assistant opened.
    m_locked = false;
    // A new database opens unlocked: the helper gets its password as after any
    // unlock, so browser extensions work without a second sign-in.
    m_services.helper.login(m_services.store.getPassword());
    m_autoLockTimer.start(VHTiming::ms(1.0));
}

// ---------------------------------------------------------------------------
// What locks on its own

void VHLockController::autoLockTick()
{
    const Defaults &defaults = m_services.defaults;
    // A lock put off by a busy pane is done on the first tick that finds the pane free, without
    // reading the idle time again.
    if (m_lockWhenPossible && !m_busy()) {
        autoLock();
        return;
    }
    if (m_locked || defaults.integerValue(VHSettingsKeys::AutoLockEnabled) == 0)
        return;
    const std::optional<qint64> idle = m_services.idleTime.idleMilliseconds();
    if (!idle) {
        // The timer ticks every second, so without this flag the user would get the notice at each
        // tick.
        if (!m_idleUnavailableReported) {
            m_idleUnavailableReported = true;
            qCWarning(vhLockLog) << "auto-lock: the idle time cannot be read on this desktop";
            m_services.notifier.notify(QStringLiteral("Kelva"),
                tr("Kelva cannot tell how long this computer has been idle, so it cannot "
                   "lock itself after the auto-lock time. Lock it yourself when you leave."));
        }
        return;
    }
    // The setting is in minutes: 5 gives 300000 ms, and an idle time of exactly that much already
    // locks.
    const qint64 timeoutMs = defaults.integerValue(VHSettingsKeys::AutoLockTimeout) * 60 * 1000;
    if (*idle < timeoutMs)
        return;
    if (m_busy()) {
        m_lockWhenPossible = true;
        return;
    }
    autoLock();
}

void VHLockController::autoLock()
{
    // The lock itself follows the store's state change; being an auto-lock, it
    // leaves the helper logged in.
    m_dontSendLogout = true;
    m_autoLockTimer.stop();
    m_services.store.setPassword(QString());
}

void VHLockController::screenLocked()
{
    // Drops the password only; lock() follows from the store's state. Unlike autoLock() it does
    // not set m_dontSendLogout.
    if (m_services.defaults.boolValue(VHSettingsKeys::LockWhenScreenSaverActivated))
        m_services.store.setPassword(QString());
}

void VHLockController::windowDeactivated()
{
    if (!m_locked && m_services.defaults.boolValue(VHSettingsKeys::LockWhenInactive))
        lock();
}

// ---------------------------------------------------------------------------
// Store states

void VHLockController::busyStateChanged(bool busy)
{
    m_lockView.setBusy(busy);
}

void VHLockController::displayState(int state)
{
    if (m_assistantShown)
        return;
    m_lockView.clearError();
    if (m_locked)
        m_lockView.focusPassword();

    switch (state) {
    case VHDatabaseStateWrongPassword:
        // The typed password failed, so a later unlock from elsewhere must not be taken for a
        // typed one.
        m_passwordTyped = false;
        m_lockView.showWrongPasswordTitle();
        if (!m_locked)
            lock();
        ++m_wrongPasswordCounter;
        // The next keystroke replaces the wrong password instead of adding to it.
        m_lockView.focusPassword(true);
        break;
    case VHDatabaseStateConfigChanged:
    case VHDatabaseStateLocked:
    case VHDatabaseStateRestoring:
        if (!m_locked)
            lock();
        break;
    case VHDatabaseStateLoaded:
        // A load ends the series of wrong passwords, even when the window is already unlocked.
        m_wrongPasswordCounter = 0;
        if (m_locked)
            unlock();
        break;
    case VHDatabaseStateCloudUnavailable:
    case VHDatabaseStateError:
        // Both states share this branch, and the store's current state and last error choose the
        // message.
        if (m_services.store.state() == VHDatabaseStateCloudUnavailable) {
            m_lockView.showError(
                tr("iCloud is not available. Kelva on this system keeps its database on this "
                   "computer or in a folder you choose."));
        } else if (const VHError error = m_services.store.lastError();
                   error.domain == VHDatabase::errorDomain() && error.code == VHDatabase::KeyFileDamaged) {
            // Preferences, where backups are restored, opens only on an open database.
            const VHBackups backups(m_services.store);
            const QString keyFile =
                QDir::toNativeSeparators(VHPackagePaths::configFile(m_services.store.packageLocation()));
            if (backups.hasBackups()) {
                m_lockView.showError(
                    tr("The database's key file is damaged, so the database cannot be opened; its items are "
                       "untouched. Restore a backup in Preferences ▸ Backups once a database is open, or now "
                       "by copying config.data from the newest backup in %1 over %2.")
                        .arg(QDir::toNativeSeparators(backups.backupsFolder()), keyFile));
            } else {
                // Pointing at a folder that was never made would send the user looking for nothing.
                m_lockView.showError(
                    tr("The database's key file is damaged, so the database cannot be opened; its items are "
                       "untouched. There is no backup to restore it from: none was ever made on this computer. "
                       "If you keep a copy of config.data elsewhere, put it back over %1.")
                        .arg(keyFile));
            }
        } else {
            m_lockView.showError(tr("Database error: %1").arg(m_services.store.lastError().description));
        }
        if (!m_locked)
            lock();
        break;
    // Other states have no effect beyond clearing the error and, while locked, focusing the
    // password field.
    default:
        break;
    }
}
