/*
 * Emits screenLocked() at once, whenever the test asks.
 */
#include "VHFakeScreenLockMonitor.h"

void VHFakeScreenLockMonitor::lockNow()
{
    Q_EMIT screenLocked();
}
