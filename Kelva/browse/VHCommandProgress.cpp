#include "VHCommandProgress.h"

#include "VHAnnouncer.h"
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

VHCommandProgress::VHCommandProgress(std::function<bool()> busy, QWidget &owner, QObject *parent)
    : QObject(parent)
    , m_busy(std::move(busy))
    , m_owner(owner)
{
    // A bulk write that takes more than a second shows that it runs.
    m_delay = new QTimer(this);
    m_delay->setSingleShot(true);
    m_delay->setInterval(1000);
    connect(m_delay, &QTimer::timeout, this, [this] {
        if (!m_busy())
            return;
        if (!m_progress) {
            m_progress = new QProgressDialog(m_owner.window());
            m_progress->setObjectName(QStringLiteral("commandProgress"));
            m_progress->setCancelButton(nullptr);
            m_progress->setRange(0, 0);
            m_progress->setMinimumDuration(0);
            m_progress->setAutoClose(false);
            m_progress->setAutoReset(false);
            m_progress->setWindowModality(Qt::WindowModal);
        }
        m_progress->setLabelText(m_text);
        m_progress->setAccessibleName(m_text);
        m_progress->open();
    });
}

void VHCommandProgress::start(const QString &text)
{
    m_text = text;
    // The sheet shows only for long work; a screen reader hears what runs at once.
    VHAnnouncer::announce(&m_owner, text);
    if (!m_delay->isActive())
        m_delay->start();
}

void VHCommandProgress::finish()
{
    if (!m_busy()) {
        m_delay->stop();
        if (m_progress)
            m_progress->accept(); // finished: a sheet hidden by the lock stays down
    }
}
