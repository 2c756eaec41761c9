#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

#include <memory>

// Which application owns the window in front. Applications are named by their
// window class (the second string of WM_CLASS, such as "firefox"). Empty while
// unknown; a desktop that cannot tell says so once in the log.
class VHActiveWindowMonitor : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHActiveWindowMonitor)

public:
    using QObject::QObject;
    ~VHActiveWindowMonitor() override = default;

    // Any thread.
    QString frontmostApplication() const
    {
        QMutexLocker locker(&m_mutex);
        return m_frontmost;
    }

    // The X server named by $DISPLAY, followed through the root window's
    // _NET_ACTIVE_WINDOW property. Works whatever Qt platform the program uses.
    static std::unique_ptr<VHActiveWindowMonitor> createSystemMonitor(QObject *parent = nullptr);

Q_SIGNALS:
    // The frontmost application changed (on the thread that made the monitor).
    void activeApplicationChanged();

protected:
    void setFrontmost(const QString &application)
    {
        {
            QMutexLocker locker(&m_mutex);
            if (m_frontmost == application)
                return;
            m_frontmost = application;
        }
        Q_EMIT activeApplicationChanged();
    }

private:
    mutable QMutex m_mutex;
    QString m_frontmost;
};
