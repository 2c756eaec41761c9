#pragma once

#include "VHScreenLockMonitor.h"

// A screen-lock monitor whose lockNow() plays the desktop's part.
class VHFakeScreenLockMonitor final : public VHScreenLockMonitor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHFakeScreenLockMonitor)

public:
    using VHScreenLockMonitor::VHScreenLockMonitor;

    void lockNow();
};
