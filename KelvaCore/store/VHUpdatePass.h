#pragma once

#include "VHCrypto.h"
#include "VHDatabaseTypes.h"
#include "VHError.h"
#include "VHIncrementalLoader.h"
#include "VHItem.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class VHDatabase;
class VHPresenterProxy;

// The store's update thread and the pass it runs: reads the package's config,
// unlocks with the password the store holds, and reloads the records and the
// host items into the store.
//
// A pass takes the store's lock only at its start (to look at the config and
// the password and to open the item table's pass) and at its end (to merge
// what it read); a pass that checks a password takes it once more in between,
// to enter the outcome. Deriving the key, reading, decrypting, parsing and
// comparing run without it, and so does the pause between two passes of one run. A request made while a run
// is going is served by another pass of that run.
//
// Belongs to one store and works on its state, which the store's lock guards.
class VHUpdatePass final
{
public:
    explicit VHUpdatePass(VHDatabase &database);
    ~VHUpdatePass();
    VHUpdatePass(const VHUpdatePass &) = delete;
    VHUpdatePass &operator=(const VHUpdatePass &) = delete;

    enum class Origin {
        Caller,  // bring every record in line with the package
        Watcher, // read what the watcher reported
    };
    // Asks for a run (started on the update thread unless one is going).
    void request(Origin origin = Origin::Caller);
    // Paths inside the package that another program added, changed or removed;
    // `complete` false: the watcher missed some, so the next reload reads all.
    // Called from the presenter's thread, before its request.
    void noteChangedPaths(const QStringList &paths, bool complete);
    // The next pass also reads the host items.
    void noteHostItemsChanged() { m_updateHostItems.store(true); }
    // Reads `paths` (files inside the package that changed before their report
    // came) in a pass that begins from now, without the pause between passes,
    // and returns once that pass has ended, or at once when the thread stops.
    // Never call it holding the store's lock, nor on the update thread.
    void readNow(const QStringList &paths);
    // Ends the update thread; requests from now on are ignored. Waits for a
    // pass in progress.
    void stop();

    // Reads package/default/config.data into the store's configuration (none
    // on failure); caller holds the store's lock.
    std::optional<QJsonObject> loadConfig(const QString &package, VHError *error);

    // What the passes of this store did so far, for tests and benchmarks.
    struct Statistics
    {
        quint64 passes = 0;       // passes that got as far as looking at the package
        quint64 fullLoads = 0;    // reloads that read the whole package
        quint64 partialLoads = 0; // reloads of the reported paths only
        quint64 filesRead = 0;    // record files read by both
    };
    Statistics statistics() const;

private:
    // A password to try against the config as the locked start of a pass saw them.
    struct PasswordCheck
    {
        QString password;
        QJsonObject assets;
        VHDatabaseState from = VHDatabaseStateNone;
    };
    struct Plan;
    void workerLoop();
    void waitForPace(std::unique_lock<std::mutex> &guard);
    void run();
    bool runPass();
    bool prepare(Plan *plan);
    // After the key was derived without the lock: enters the outcome unless the
    // store moved on meanwhile, then plans the records; false when the pass is
    // of no use any more (caller holds the store's lock).
    bool settlePassword(Plan *plan, const VHCrypto::OpenedKey &opened);
    void planReload(Plan *plan);
    // Takes what was reported since the last pass (caller holds the store's lock).
    QStringList takeChanges(bool *whole);
    void needWholeReload();
    void pauseBetweenPasses();
    bool isConfigUpdated(const QString &package);
    bool isDatabaseDeleted(const QString &package);
    void sleepMs(int ms) const;

    VHDatabase &m_database;

    // The request guard. Where it and the store's lock are both taken, the lock comes first.
    std::mutex m_requestGuard;
    std::condition_variable m_runRequested;
    qint64 m_updateID = 0;
    bool m_updateRunning = false;
    bool m_runPending = false;
    bool m_stopping = false;
    // Reported since the last pass took them, and whether only a whole reload
    // is sure to see every change (true until the records were read once).
    QSet<QString> m_changedPaths;
    bool m_wholeNeeded = true;
    bool m_callerWaiting = false; // a caller's request is pending: no pacing
    // Passes begun and ended, for readNow(), which waits on m_passEnded.
    quint64 m_passesBegun = 0;
    quint64 m_passesEnded = 0;
    std::condition_variable m_passEnded;
    std::chrono::steady_clock::time_point m_lastPassEnd{};
    std::thread m_worker;

    std::atomic<bool> m_updateHostItems{true};

    // The update thread's own: whether the records in memory follow the package
    // of presenter epoch m_trackedEpoch, so that reported paths are enough to
    // bring them in line, and the uuids the last whole reload found twice.
    bool m_tracking = false;
    quint64 m_trackedEpoch = 0;
    QSet<QString> m_collided;
    // The record files that are there but cannot be read, as the last whole
    // reload found them and the reported changes since left them.
    QSet<QString> m_unreadable;

    std::atomic<quint64> m_passes{0};
    std::atomic<quint64> m_fullLoads{0};
    std::atomic<quint64> m_partialLoads{0};
    std::atomic<quint64> m_filesRead{0};
};
