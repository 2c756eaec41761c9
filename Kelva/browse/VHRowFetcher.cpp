#include "VHRowFetcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QtConcurrent/QtConcurrentRun>

VHRowFetcher::VHRowFetcher(QObject *parent)
    : QObject(parent)
{
    m_pool.setObjectName(QStringLiteral("VHRowFetcher"));
    m_pool.setMaxThreadCount(1);
    connect(&m_watcher, &QFutureWatcher<VHRowChanges>::finished, this, &VHRowFetcher::finished);
}

VHRowFetcher::~VHRowFetcher()
{
    m_watcher.disconnect(this);
    m_watcher.waitForFinished();
}

void VHRowFetcher::fetch(Prepare prepare)
{
    m_next = std::move(prepare);
    ++m_generation;
    m_latest->store(m_generation, std::memory_order_release);
    if (!m_running)
        start();
}

VHRowFetcher::Superseded VHRowFetcher::superseded() const
{
    return [latest = m_latest, mine = m_generation] { return latest->load(std::memory_order_acquire) != mine; };
}

VHRowFetcher::Publish VHRowFetcher::publisher()
{
    // The job that calls it ends before this object does (see the destructor);
    // a part still queued when it goes is dropped with it.
    return [this, mine = m_generation](VHRowChanges changes) {
        QMetaObject::invokeMethod(
            this, [this, mine, changes = std::move(changes)] { published(mine, changes); }, Qt::QueuedConnection);
    };
}

void VHRowFetcher::published(quint64 generation, const VHRowChanges &changes)
{
    // Queued ahead of the job's result, so it never comes after it; a part of
    // a job that a newer request superseded is dropped.
    if (!m_running || generation != m_runningGeneration || generation != m_generation || !m_runningEarly)
        return;
    m_runningEarly(changes);
}

void VHRowFetcher::start()
{
    Task task = m_next();
    m_next = nullptr;
    m_running = true;
    m_runningGeneration = m_generation;
    m_runningDone = std::move(task.done);
    m_runningEarly = std::move(task.early);
    m_watcher.setFuture(QtConcurrent::run(&m_pool, std::move(task.job)));
}

void VHRowFetcher::finished()
{
    m_running = false;
    Done done = std::move(m_runningDone);
    m_runningDone = nullptr;
    m_runningEarly = nullptr;
    if (m_runningGeneration != m_generation) {
        // Stale: a newer request waits; its job reads the store afresh.
        if (m_next)
            start();
        return;
    }
    if (done)
        done(m_watcher.future().result());
}

bool VHRowFetcher::waitIdle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (isBusy() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !isBusy();
}
