#pragma once

#include <QObject>

#include <memory>

// Announces that the screen saver started or the session's screen was locked.
class VHScreenLockMonitor : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHScreenLockMonitor)

public:
    using QObject::QObject;
    ~VHScreenLockMonitor() override = default;

    // Listens to org.freedesktop.ScreenSaver's ActiveChanged on the session bus
    // and to logind's Lock signal for this program's session on the system bus.
    // A bus that is not there is logged and skipped.
    static std::unique_ptr<VHScreenLockMonitor> createSystemMonitor(QObject *parent = nullptr);

Q_SIGNALS:
    void screenLocked();
};
