#pragma once

#include "VHScreenLockMonitor.h"

#include <QString>

// The D-Bus implementation of VHScreenLockMonitor.
class VHSystemScreenLockMonitor final : public VHScreenLockMonitor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHSystemScreenLockMonitor)

public:
    explicit VHSystemScreenLockMonitor(QObject *parent = nullptr);

private Q_SLOTS:
    // D-Bus signals can only reach slots named by signature.
    void screenSaverActiveChanged(bool active);
    void sessionLocked();

private:
    void watchLogindSession();
};
