#include "VHStoreThreads.h"

#include <QThread>
#include <QThreadPool>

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
