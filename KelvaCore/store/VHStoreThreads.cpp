/*
 * Provides two separate thread pools for store work, so that queued background jobs take no
 * threads from awaited ones, and lets a worker lower its own priority.
 */
#include "VHStoreThreads.h"

#include <QThread>
#include <QThreadPool>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

QThreadPool &vhStorePool(VHStoreWork work)
{
    static QThreadPool *background = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(qMax(1, QThread::idealThreadCount()));
        p->setExpiryTimeout(5000);
        return p;
    }();
    static QThreadPool *awaited = [] {
        auto *p = new QThreadPool;
        // One thread fewer than the ideal count, but at least one: 8 gives 7, and 1 still gives 1.
        p->setMaxThreadCount(qMax(1, QThread::idealThreadCount() - 1));
        p->setExpiryTimeout(5000);
        return p;
    }();
    return work == VHStoreWork::Awaited ? *awaited : *background;
}

void vhYieldToOtherThreads(const QThread *caller)
{
    thread_local bool lowered = false;
    // The calling thread keeps its priority, and a worker is lowered only once.
    if (lowered || QThread::currentThread() == caller)
        return;
    lowered = true;
    // A nice value is per thread on Linux; 10 leaves the others about ten times its share.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, tid, 10);
}
