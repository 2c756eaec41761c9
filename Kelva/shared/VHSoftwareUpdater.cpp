/*
 * Answers the update menu item with a notice and stores the automatic-check switch in the shared
 * defaults; nothing here reads that switch to start a check.
 */
#include "VHSoftwareUpdater.h"

#include "Defaults.h"
#include "VHAlert.h"
#include "VHSettingsKeys.h"

QString VHSoftwareUpdater::feedURLString()
{
    return QStringLiteral("https://www.varnhollow.com/kelva/sparkle-update.xml");
}

bool VHSoftwareUpdater::automaticallyChecks() const
{
    // Read from the defaults on each call; no copy is kept here.
    return Defaults::standard().boolValue(VHSettingsKeys::SUEnableAutomaticChecks);
}

void VHSoftwareUpdater::setAutomaticallyChecks(bool on)
{
    Defaults::standard().setValue(VHSettingsKeys::SUEnableAutomaticChecks, on);
}

void VHSoftwareUpdater::checkForUpdates(QWidget *window)
{
    VHAlert::show(window, {tr("Kelva is updated with your system"),
                           tr("New versions of Kelva come with your distribution's software updates."),
                           {}});
}
