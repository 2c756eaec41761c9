#pragma once

#include "VHRowChanges.h"

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

// Runs the jobs that build a pane's rows (and the changes from the rows shown to
// them) on a worker thread and hands their results back on the fetcher's own
// (GUI) thread, queued. Only the result of the latest request is delivered: a
// request made while a job runs waits for it and then runs alone, and whatever
// an older request produces is dropped. So a burst of refills costs at most one
// job in flight and one waiting, and a job that asks whether it was superseded
// (superseded()) can give up as soon as a newer request comes. A job may also
// hand over a part of its result on the way (publisher()), say the rows a list
// shows first while it sorts the rest; such a part is delivered before the
// result, and dropped like it once a newer request came.
//
// The jobs run on a thread of the fetcher's own, not on Qt's global pool, where
// Qt's painting hands its large fills while the GUI thread waits for them.
class VHRowFetcher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHRowFetcher)

public:
    using Job = std::function<VHRowChanges()>;
    using Done = std::function<void(const VHRowChanges &changes)>;
    struct Task
    {
        Job job;   // runs on a worker
        Done done; // runs on this object's thread, with the job's result
        // Runs on this object's thread, with each part the job publishes, before done.
        Done early = {};
    };
    // Makes the task when it is about to run, on this object's thread, so it can
    // capture what is shown at that moment.
    using Prepare = std::function<Task()>;
    // Answers, on any thread, whether a newer request came after the one it was
    // made for; what a superseded job answers is never delivered.
    using Superseded = std::function<bool()>;
    // Hands a part of a job's result over to Task::early; any thread.
    using Publish = std::function<void(VHRowChanges changes)>;

    explicit VHRowFetcher(QObject *parent = nullptr);
    // Waits for the job in flight: jobs read the store, which may go next.
    ~VHRowFetcher() override;

    // Replaces any request not yet started.
    void fetch(Prepare prepare);
    // For the job being prepared (call it in Prepare): whether it was superseded.
    Superseded superseded() const;
    // For the job being prepared (call it in Prepare): how it publishes a part.
    Publish publisher();
    // Whether a result is still to come.
    bool isBusy() const { return m_running || bool(m_next); }
    // Waits, serving events, until the last request was delivered (tests, shutdown).
    bool waitIdle(int timeoutMs = 10000);

private:
    void start();
    void finished();
    void published(quint64 generation, const VHRowChanges &changes);

    QThreadPool m_pool; // one thread: one job at a time
    QFutureWatcher<VHRowChanges> m_watcher;
    // The generation of the latest request, for jobs to read on their threads.
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
    Prepare m_next;
    Done m_runningDone;
    Done m_runningEarly;
    quint64 m_generation = 0;        // of the latest request
    quint64 m_runningGeneration = 0; // of the job in flight
    bool m_running = false;
};
