#pragma once

#include "VHSessionActivityMonitor.h"

// A session-activity monitor whose session the test switches.
class VHFakeSessionActivityMonitor final : public VHSessionActivityMonitor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHFakeSessionActivityMonitor)

public:
    using VHSessionActivityMonitor::VHSessionActivityMonitor;

    void switchTo(bool active);
};
