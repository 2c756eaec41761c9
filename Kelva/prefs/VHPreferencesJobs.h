#pragma once

#include "VHError.h"

#include <QObject>
#include <QThreadPool>
#include <QVariant>

#include <functional>

// What one piece of background work answers.
struct VHJobResult
{
    bool ok = true;
    VHError error;
    QVariant value;
};

// Runs the preferences' store work off the GUI thread, on a pool of its own, and
// hands each result back on the GUI thread. The GUI thread never takes the
// store's lock: everything that does runs here.
//
// Work is never cut off half-way: waitForDone() and the destructor wait for
// what runs, so a move or a restore that runs when the program quits ends
// first, and its settings and its message to the helper are written. Results of
// work that ends after the destructor are not delivered.
class VHPreferencesJobs final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHPreferencesJobs)

public:
    using Work = std::function<VHJobResult()>;
    using Done = std::function<void(const VHJobResult &)>;

    // `locked` answers whether the program is locked (null: never).
    explicit VHPreferencesJobs(std::function<bool()> locked = {}, QObject *parent = nullptr);
    ~VHPreferencesJobs() override;

    // Starts `work` on the pool; `done` runs on this object's thread afterwards.
    void run(Work work, Done done = {});
    int running() const { return m_running; }
    void waitForDone();
    // While the program is locked the panes start no work on the store or its
    // files (work already running goes on to its end). True, with a beep, when
    // locked: the caller starts nothing.
    bool refuseWhileLocked() const;

Q_SIGNALS:
    // The last running job's `done` has run.
    void idle();

private:
    QThreadPool m_pool;
    int m_running = 0;
    std::function<bool()> m_locked;
};
