/*
 * Listens to each change in the defaults and, when the key is one the helper acts on, asks the
 * helper proxy to send its configuration. Other keys are ignored.
 */
#include "VHPreferencesForwarder.h"

#include "Defaults.h"
#include "VHHelperProxy.h"
#include "VHSettingsKeys.h"

VHPreferencesForwarder::VHPreferencesForwarder(Defaults &defaults, VHHelperProxy &helper, QObject *parent)
    : QObject(parent)
    , m_helper(helper)
{
    connect(&defaults, &Defaults::valueChanged, this, &VHPreferencesForwarder::valueChanged);
}

QStringList VHPreferencesForwarder::forwardedKeys()
{
    using namespace VHSettingsKeys;
    return {AutoLockEnabled, AutoLockTimeout, LockWhenScreenSaverActivated, AutomaticallyAskToSavePasswords,
            ShortcutKeyAutoLogin, AutomaticBackups};
}

void VHPreferencesForwarder::valueChanged(const QString &key)
{
    // Built once, on the first change, and reused after that.
    static const QStringList keys = forwardedKeys();
    if (keys.contains(key))
        m_helper.changeConfiguration();
}
