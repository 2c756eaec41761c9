#include "VHViewController.h"

#include "VHAssert.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

VHViewController::VHViewController(QObject *parent)
    : QObject(parent)
{
}

VHViewController::~VHViewController()
{
    delete m_view.data();
}

void VHViewController::setView(QWidget *view)
{
    if (view == m_view)
        return;
    delete m_view.data();
    m_view = view;
}

void VHViewController::update() { }

void VHViewController::changeItem(const VHItemPtr &item, bool, bool, bool)
{
    if (item == m_item)
        return;
    m_item = item;
    update();
}

void VHViewController::cancelItem(const VHItemPtr &) { }

void VHViewController::close() { }

qint64 VHViewController::askFromBackground(const std::function<void(std::function<void(qint64)>)> &show)
{
    VH_ASSERT(QThread::currentThread() != qApp->thread(), "askFromBackground called on the main thread");
    QMutexLocker locker(&m_alertLock);
    m_alertPending = true;
    QMetaObject::invokeMethod(this, [this, show] {
        show([this](qint64 code) {
            QMutexLocker answerLocker(&m_alertLock);
            m_alertReturnCode = code;
            m_alertPending = false;
            m_alertAnswered.wakeAll();
        });
    }, Qt::QueuedConnection);
    while (m_alertPending)
        m_alertAnswered.wait(&m_alertLock);
    return m_alertReturnCode;
}

qint64 VHViewController::alertReturnCode() const
{
    QMutexLocker locker(&m_alertLock);
    return m_alertReturnCode;
}
