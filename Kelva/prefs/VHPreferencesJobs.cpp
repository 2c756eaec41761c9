/*
 * Wraps each job in a future watcher that brings the result back to this object's thread, and
 * counts the jobs until their results have arrived.
 */
#include "VHPreferencesJobs.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

VHPreferencesJobs::VHPreferencesJobs(std::function<bool()> locked, QObject *parent)
    : QObject(parent)
    , m_locked(std::move(locked))
{
    m_pool.setObjectName(QStringLiteral("preferences work"));
    // A list refresh may run beside a move or a backup; nothing needs more.
    m_pool.setMaxThreadCount(2);
}

VHPreferencesJobs::~VHPreferencesJobs()
{
    waitForDone();
}

void VHPreferencesJobs::run(Work work, Done done)
{
    ++m_running;
    auto *watcher = new QFutureWatcher<VHJobResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, done = std::move(done)] {
        const VHJobResult result = watcher->result();
        watcher->deleteLater();
        // Counted down before `done` runs, so that `done` may start a follow-up job: the count
        // goes 1, 0, 1 and idle() waits for that job too.
        --m_running;
        if (done)
            done(result);
        if (m_running == 0)
            Q_EMIT idle();
    });
    // Set after the connection, so a job that ends at once is still noticed.
    watcher->setFuture(QtConcurrent::run(&m_pool, std::move(work)));
}

void VHPreferencesJobs::waitForDone()
{
    m_pool.waitForDone();
}

bool VHPreferencesJobs::refuseWhileLocked() const
{
    if (!m_locked || !m_locked())
        return false;
    QApplication::beep();
    return true;
}
