#include "VHStoreThreads.h"

#include <QThread>
#include <QThreadPool>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

QThreadPool &vhStorePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(qMax(1, QThread::idealThreadCount()));
        p->setExpiryTimeout(5000);
        return p;
    }();
    return *pool;
}

void vhYieldToOtherThreads(const QThread *caller)
{
    thread_local bool lowered = false;
    if (lowered || QThread::currentThread() == caller)
        return;
    lowered = true;
    // A nice value is per thread on Linux; 10 leaves the others about ten times its share.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, tid, 10);
}
