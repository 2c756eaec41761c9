#include "VHHelperLock.h"

#include "Defaults.h"
#include "VHDatabase.h"
#include "VHIdleTimeSource.h"
#include "VHMainProgramLink.h"
#include "VHNotifier.h"
#include "VHScreenLockMonitor.h"
#include "VHSettingsKeys.h"

#include <QLoggingCategory>
#include <QThread>

#include <algorithm>
#include <utility>
#include <mutex>

Q_LOGGING_CATEGORY(vhHelperLockLog, "kelva.helper.lock")

namespace {

const char *lockStateName(VHHelperLockState state)
{
    switch (state) {
    case VHHelperLockState::Unlocked:
        return "unlocked";
    case VHHelperLockState::Softlocked:
        return "softlocked";
    case VHHelperLockState::Hardlocked:
        return "hardlocked";
    }
    return "unknown";
}

bool isAcceptablePassword(const QString &password)
{
    return !password.isEmpty() && password.size() <= VHHelperLock::MaxPasswordLength;
}

} // namespace

VHHelperLock::VHHelperLock(const Services &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{
    m_autoLockTimer.setInterval(services.autoLockTickMs);
    connect(&m_autoLockTimer, &QTimer::timeout, this, &VHHelperLock::autoLockTimerFired);
    // The store reports from its update thread; the reaction belongs on ours.
    connect(&services.store, &VHDatabase::stateChanged, this, &VHHelperLock::databaseStateChanged,
            Qt::QueuedConnection);
    connect(&services.store, &VHDatabase::updated, this, &VHHelperLock::itemsUpdated, Qt::QueuedConnection);
    connect(&services.idleTime, &VHIdleTimeSource::unavailable, this, &VHHelperLock::reportIdleTimeUnavailable);
    if (services.screenLock)
        connect(services.screenLock, &VHScreenLockMonitor::screenLocked, this, &VHHelperLock::screenSaverDidStart);
}

VHHelperLock::~VHHelperLock() = default;

void VHHelperLock::setLockState(VHHelperLockState state)
{
    m_lockState.store(state);
    m_passwordHandedToStore.store(false);
    qCInfo(vhHelperLockLog).noquote() << "lock state:" << lockStateName(state);
    VHMainProgramLink *link = m_link.load();
    if (state != VHHelperLockState::Unlocked) {
        QMetaObject::invokeMethod(this, [this] { m_autoLockTimer.stop(); });
        if (!m_dontSendLock.load() && link)
            link->sendLogout();
        m_dontSendLock.store(false);
    } else {
        if (link)
            link->sendLogin();
        QMetaObject::invokeMethod(this, [this] { startAutoLockTimer(); });
    }
    Q_EMIT lockStateChanged(state);
}

void VHHelperLock::startAutoLockTimer()
{
    // The state may have moved on while this call waited for the GUI thread.
    if (lockState() == VHHelperLockState::Unlocked)
        m_autoLockTimer.start();
}

void VHHelperLock::login(const QString &typed)
{
    if (lockState() == VHHelperLockState::Softlocked && !m_services.store.getPassword().isNull()) {
        if (m_services.store.validatePassword(typed)) {
            Q_EMIT passwordAccepted();
            setLockState(VHHelperLockState::Unlocked);
        } else {
            Q_EMIT wrongPassword();
        }
        return;
    }
    if (!isAcceptablePassword(typed)) {
        Q_EMIT wrongPassword();
        return;
    }
    handToStore(typed);
}

void VHHelperLock::logout()
{
    takePasswordForChangedConfig();
    setLockState(VHHelperLockState::Softlocked);
    Q_EMIT savableItemDropped();
}

void VHHelperLock::loginFromMainProgram(const QString &password)
{
    if (!isAcceptablePassword(password))
        return;
    switch (lockState()) {
    case VHHelperLockState::Hardlocked:
        handToStore(password);
        break;
    case VHHelperLockState::Softlocked: {
        std::lock_guard locked(m_services.store);
        const QString held = m_services.store.getPassword();
        if (held.isNull()) {
            // Soft-locked with no password held (a screen lock while hard-locked):
            // comparing would ignore every password for good, so the store checks it.
            handToStore(password);
        } else if (held == password) {
            setLockState(VHHelperLockState::Unlocked);
        }
        break;
    }
    case VHHelperLockState::Unlocked: {
        std::lock_guard locked(m_services.store);
        QMutexLocker pending(&m_changedConfigLock);
        // The changed config may have hard-locked us since the switch: the
        // password then goes to the store, or nothing would ever take it.
        if (lockState() == VHHelperLockState::Hardlocked) {
            pending.unlock();
            handToStore(password);
        } else if (lockState() == VHHelperLockState::Unlocked && m_services.store.getPassword() != password) {
            m_passwordForChangedConfig = password;
        }
        break;
    }
    }
}

QString VHHelperLock::takePasswordForChangedConfig()
{
    QMutexLocker pending(&m_changedConfigLock);
    return std::exchange(m_passwordForChangedConfig, QString());
}

void VHHelperLock::handToStore(const QString &password)
{
    m_passwordHandedToStore.store(true);
    m_services.store.setPassword(password);
}

void VHHelperLock::storageChanged()
{
    setDontSendLock(true);
    setLockState(VHHelperLockState::Hardlocked);
}

void VHHelperLock::screenSaverDidStart()
{
    if (m_services.defaults.boolValue(VHSettingsKeys::LockWhenScreenSaverActivated))
        setLockState(VHHelperLockState::Softlocked);
}

void VHHelperLock::autoLockTimerFired()
{
    if (lockState() != VHHelperLockState::Unlocked
        || m_services.defaults.integerValue(VHSettingsKeys::AutoLockEnabled) == 0)
        return;
    // Unknown idle time decides nothing. The source says why through
    // unavailable(); a source that stays silent is reported after a while.
    const std::optional<qint64> idle = m_services.idleTime.idleMilliseconds();
    if (!idle) {
        if (++m_unknownIdleTicks == UnknownIdleTicksBeforeReport)
            reportIdleTimeUnavailable(QStringLiteral("no answer from the idle-time source"));
        return;
    }
    m_unknownIdleTicks = 0;
    // Beyond a year is as good as never, and keeps the product in range.
    constexpr qint64 MaxTimeoutMinutes = 366 * 24 * 60;
    const qint64 minutes
        = std::clamp<qint64>(m_services.defaults.integerValue(VHSettingsKeys::AutoLockTimeout), 0, MaxTimeoutMinutes);
    const qint64 timeoutMs = minutes * 60 * 1000;
    if (*idle >= timeoutMs) {
        setDontSendLock(true);
        setLockState(VHHelperLockState::Softlocked);
    }
}

void VHHelperLock::reportIdleTimeUnavailable(const QString &reason)
{
    qCWarning(vhHelperLockLog).noquote() << "auto-lock: the idle time cannot be read:" << reason;
    if (m_idleUnavailableReported)
        return;
    m_idleUnavailableReported = true;
    m_services.notifier.notify(QStringLiteral("Kelva"),
                               tr("KelvaHelper cannot tell how long this computer has been idle, so it cannot "
                                  "lock itself after the auto-lock time."));
}

void VHHelperLock::databaseStateChanged(int state)
{
    if (state != VHDatabaseStateUnlocked && state != VHDatabaseStateLoading && state != VHDatabaseStateLoaded)
        m_unlockWhenLoaded = false;
    switch (state) {
    case VHDatabaseStateDeleted:
        // The store has dropped its password with the package: nothing is served
        // from what it still holds, and a password from the main program goes to
        // the store again once a database is back. The main program sees the
        // deletion itself.
        if (lockState() != VHHelperLockState::Hardlocked) {
            setDontSendLock(true);
            setLockState(VHHelperLockState::Hardlocked);
        }
        Q_EMIT databaseError();
        break;
    case VHDatabaseStateError:
        Q_EMIT databaseError();
        break;
    case VHDatabaseStateWrongPassword:
        m_passwordHandedToStore.store(false);
        Q_EMIT wrongPassword();
        break;
    case VHDatabaseStateUnlocked:
        // The store also re-checks the password it holds when it retries after a
        // read error. That must not lift a soft lock: only a password given to the
        // helper since it locked does. The helper serves once the records are
        // read: the store reads them without holding its lock, and a page asking
        // in between would be told there are no logins for it.
        m_unlockWhenLoaded = lockState() == VHHelperLockState::Hardlocked
            || (lockState() == VHHelperLockState::Softlocked && m_passwordHandedToStore.load());
        break;
    case VHDatabaseStateLoading:
        break;
    case VHDatabaseStateLoaded:
        if (std::exchange(m_unlockWhenLoaded, false) && lockState() != VHHelperLockState::Unlocked)
            setLockState(VHHelperLockState::Unlocked);
        break;
    case VHDatabaseStateConfigChanged:
        // Not reported: the main program reads the same config. A change it did
        // not make locks it by itself; a change it made leaves it holding the new
        // password, which it sends us, maybe only after we read the config. Told
        // to lock here, it would lock right after its own password change.
        {
            // Hard-locked before the password that may be arriving decides
            // whether to wait for the config or go to the store.
            QMutexLocker pending(&m_changedConfigLock);
            m_lockState.store(VHHelperLockState::Hardlocked);
        }
        setDontSendLock(true);
        setLockState(VHHelperLockState::Hardlocked);
        break;
    case VHDatabaseStateLocked:
        // The changed config is read: now the store takes the new password.
        if (const QString replacement = takePasswordForChangedConfig(); !replacement.isEmpty())
            handToStore(replacement);
        break;
    default:
        break;
    }
    Q_EMIT loadingChanged(state == VHDatabaseStateLoading);
}
