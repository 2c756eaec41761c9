#include "VHRowFetcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QtConcurrent/QtConcurrentRun>

VHRowFetcher::VHRowFetcher(QObject *parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcher<VHItemRows>::finished, this, &VHRowFetcher::finished);
}

VHRowFetcher::~VHRowFetcher()
{
    m_watcher.disconnect(this);
    m_watcher.waitForFinished();
}

void VHRowFetcher::fetch(Job job, Done done)
{
    m_next = std::move(job);
    m_nextDone = std::move(done);
    ++m_generation;
    if (!m_running)
        start();
}

void VHRowFetcher::start()
{
    m_running = true;
    m_runningGeneration = m_generation;
    m_runningDone = std::move(m_nextDone);
    m_watcher.setFuture(QtConcurrent::run(std::move(m_next)));
    m_next = nullptr;
    m_nextDone = nullptr;
}

void VHRowFetcher::finished()
{
    m_running = false;
    Done done = std::move(m_runningDone);
    m_runningDone = nullptr;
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
