/*
 * Passes the wanted state on to the inherited setActive().
 */
#include "VHFakeSessionActivityMonitor.h"

void VHFakeSessionActivityMonitor::switchTo(bool active)
{
    setActive(active);
}
