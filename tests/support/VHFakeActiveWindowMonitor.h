#pragma once

#include "VHActiveWindowMonitor.h"

#include <QString>

// An active-window monitor whose frontmost application the test chooses.
class VHFakeActiveWindowMonitor final : public VHActiveWindowMonitor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHFakeActiveWindowMonitor)

public:
    using VHActiveWindowMonitor::VHActiveWindowMonitor;

    // Brings `application` to the front, as the desktop would.
    void activate(const QString &application);
};
