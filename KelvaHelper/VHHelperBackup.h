#pragma once

#include "VHError.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

class Defaults;
class VHDatabase;
class VHNotifier;

// The helper's backups: a tick every hour and one at start, each making a
// backup when "AutomaticBackups" is on, the store has a location and no pass
// runs yet. The pass runs on a thread of its own; a failure is shown to the
// user as a notification, and the next tick tries again.
class VHHelperBackup final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHHelperBackup)

public:
    // Answers whether a backup was made; a failure fills the error. "Not needed
    // yet" is false with no error.
    using BackupFunction = std::function<bool(VHError *error)>;

    static constexpr int DefaultIntervalMs = 3600 * 1000;

    VHHelperBackup(Defaults &defaults, VHDatabase &store, VHNotifier &notifier, BackupFunction backup,
                   int intervalMs = DefaultIntervalMs, QObject *parent = nullptr);
    ~VHHelperBackup() override; // waits for a running pass

    // Starts the timer and ticks once right away.
    void start();
    void stop();
    void backupTimer();
    bool isBackupRunning() const { return m_backupRunning.load(); }

Q_SIGNALS:
    void backupFinished(bool made, const QString &error); // error empty on success

private:
    void finished(bool made, const VHError &error);
    void joinPass();

    Defaults &m_defaults;
    VHDatabase &m_store;
    VHNotifier &m_notifier;
    BackupFunction m_backup;
    QTimer m_timer;
    std::atomic<bool> m_backupRunning{false};
    std::thread m_pass;
};
