#pragma once

#include "VHDatabaseTypes.h"
#include "VHError.h"
#include "VHItem.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <atomic>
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
// what it read). Reading, decrypting, parsing and comparing run without it, and
// so does the pause between two passes of one run. A request made while a run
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

    // Asks for a run (started on the update thread unless one is going).
    void request();
    // The next pass also reads the host items.
    void noteHostItemsChanged() { m_updateHostItems.store(true); }
    // Ends the update thread; requests from now on are ignored. Waits for a
    // pass in progress.
    void stop();

    // Reads package/default/config.data into the store's configuration (none
    // on failure); caller holds the store's lock.
    std::optional<QJsonObject> loadConfig(const QString &package, VHError *error);

private:
    struct Plan;
    void workerLoop();
    void run();
    bool runPass();
    bool prepare(Plan *plan);
    void pauseBetweenPasses();
    bool isConfigUpdated(const QString &package) const;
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
    std::thread m_worker;

    std::atomic<bool> m_updateHostItems{true};
};
