/*
 * Runs a backup function on a separate thread, one pass at a time, and brings the outcome back
 * through the event loop. backupTimer() raises m_backupRunning before it starts the thread, and
 * the thread lowers it as its last use of this object. finished() is queued, so the notifier and
 * the signal are used on this object's thread, not on the pass's.
 */
#include "VHHelperBackup.h"

#include "Defaults.h"
#include "VHDatabase.h"
#include "VHNotifier.h"
#include "VHSettingsKeys.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(vhHelperBackupLog, "kelva.helper.backup")

VHHelperBackup::VHHelperBackup(Defaults &defaults, VHDatabase &store, VHNotifier &notifier, BackupFunction backup,
                               int intervalMs, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_store(store)
    , m_notifier(notifier)
    , m_backup(std::move(backup))
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &VHHelperBackup::backupTimer);
}

VHHelperBackup::~VHHelperBackup()
{
    stop();
    joinPass();
}

void VHHelperBackup::start()
{
    m_timer.start();
    backupTimer();
}

void VHHelperBackup::stop()
{
    m_timer.stop();
}

void VHHelperBackup::joinPass()
{
    // A std::thread that has run to its end stays joinable until joined, and destroying or
    // overwriting a joinable one terminates the program.
    if (m_pass.joinable())
        m_pass.join();
}

void VHHelperBackup::backupTimer()
{
    if (!m_defaults.boolValue(VHSettingsKeys::AutomaticBackups)
        || m_store.storageType() == VHDatabaseStorageTypeUndefined || m_backupRunning.load())
        return;
    m_backupRunning.store(true);
    joinPass(); // the previous pass has ended: its flag is down
    m_pass = std::thread([this] {
        VHError error;
        const bool made = m_backup(&error);
        // Captures copies, because the thread's own `error` is gone by the time finished() runs.
        QMetaObject::invokeMethod(this, [this, made, error] { finished(made, error); }, Qt::QueuedConnection);
        m_backupRunning.store(false);
    });
}

void VHHelperBackup::finished(bool made, const VHError &error)
{
    if (!error.isNull()) {
        qCWarning(vhHelperBackupLog).noquote() << "backupTimer:" << error.toString();
        m_notifier.notify(QStringLiteral("Kelva"), tr("Can't backup database: %1").arg(error.description));
    }
    Q_EMIT backupFinished(made, error.isNull() ? QString() : error.toString());
}
