/*
 * Passes the test's application name on to the inherited setFrontmost().
 */
#include "VHFakeActiveWindowMonitor.h"

void VHFakeActiveWindowMonitor::activate(const QString &application)
{
    setFrontmost(application);
}
