/*
 * Filters a CBOR map of settings into the defaults: the storage settings first, through
 * VHStorageSettings, then each entry of the preferences table whose key is in the map. One
 * rejected setting does not stop the others, and sync() comes once at the end. The effects run in
 * between, so storageChanged and storageRepeated are called while the preferences from the same
 * map are not stored yet.
 */
#include "VHHelperConfiguration.h"

#include "Defaults.h"
#include "MASShortcut.h"
#include "VHSettingsKeys.h"
#include "VHStorageSettings.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(vhHelperConfigLog, "kelva.helper.config")

namespace {

enum class Kind { Boolean, Integer, NonNegativeInteger, Shortcut };

// A key missing from this table is not stored by the loop in apply(), even when the map contains
// it.
struct Preference
{
    QString key;
    Kind kind;
};

// In the order they are stored.
const Preference preferences[] = {
    {VHSettingsKeys::AutoLockEnabled, Kind::Boolean},
    {VHSettingsKeys::AutoLockTimeout, Kind::NonNegativeInteger},
    {VHSettingsKeys::LockWhenScreenSaverActivated, Kind::Boolean},
    {VHSettingsKeys::ItemViewSorting, Kind::Integer},
    {VHSettingsKeys::ItemViewSortingDescending, Kind::Boolean},
    {VHSettingsKeys::AutomaticallyAskToSavePasswords, Kind::Boolean},
    {VHSettingsKeys::ShortcutKeyAutoLogin, Kind::Shortcut},
    {VHSettingsKeys::AutomaticBackups, Kind::Boolean},
};

void skip(const QString &key, const char *why)
{
    qCWarning(vhHelperConfigLog).noquote() << "doChangeConfiguration:" << key << "ignored:" << why;
}

// The value to store, or an invalid QVariant when the value has the wrong type.
QVariant checked(const QCborValue &value, Kind kind)
{
    switch (kind) {
    case Kind::Boolean:
        // The main program reads these as integers too: 0 and 1 are fine.
        if (value.isBool())
            return value.toBool();
        // 1 is stored as true and 0 as false, so the defaults hold a real boolean; 2 falls through
        // to the invalid value.
        if (value.isInteger() && (value.toInteger() == 0 || value.toInteger() == 1))
            return value.toInteger() == 1;
        return {};
    case Kind::Integer:
        return value.isInteger() ? QVariant(value.toInteger()) : QVariant();
    // 0 passes and -5 is refused, as is a CBOR floating-point number such as 5.0, which is not an
    // integer type.
    case Kind::NonNegativeInteger:
        return value.isInteger() && value.toInteger() >= 0 ? QVariant(value.toInteger()) : QVariant();
    case Kind::Shortcut:
        if (!value.isByteArray())
            return {};
        // The data that stands for "no shortcut" is compared separately, so that clearing the
        // shortcut is stored even though it may not parse as one.
        if (!MASShortcut::shortcutWithData(value.toByteArray())
            && value.toByteArray() != MASShortcut::dataForNoShortcut())
            return {};
        return value.toByteArray();
    }
    return {};
}

void applyStorage(const QCborMap &configuration, Defaults &defaults, const VHHelperConfiguration::Effects &effects)
{
    // receive() both judges and stores the location; the cases below only log or pass on its
    // answer. An effect left empty is skipped, since calling an empty std::function throws.
    VHStorageSettings settings(defaults);
    switch (settings.receive(configuration)) {
    case VHStorageSettings::Received::Absent:
        return;
    case VHStorageSettings::Received::Unchanged:
        if (effects.storageRepeated)
            effects.storageRepeated();
        return;
    case VHStorageSettings::Received::NoStorageType:
        return skip(VHSettingsKeys::StorageType, "not a storage type");
    case VHStorageSettings::Received::CloudNotHere:
        qCWarning(vhHelperConfigLog) << "doChangeConfiguration: iCloud storage is not available here;"
                                        " the storage settings are ignored";
        return;
    case VHStorageSettings::Received::NoFolder:
        return skip(VHSettingsKeys::StorageURL, "a chosen-folder storage needs an absolute folder path");
    case VHStorageSettings::Received::Changed:
        if (effects.storageChanged)
            effects.storageChanged(settings.type(), settings.folder());
        return;
    }
}

} // namespace

void VHHelperConfiguration::apply(const QCborMap &configuration, Defaults &defaults, const Effects &effects)
{
    applyStorage(configuration, defaults, effects);

    for (const Preference &preference : preferences) {
        // An absent key leaves the stored value as it is; it does not reset it.
        if (!configuration.contains(preference.key))
            continue;
        const QVariant value = checked(configuration.value(preference.key), preference.kind);
        if (!value.isValid()) {
            skip(preference.key, "wrong type");
            continue;
        }
        defaults.setValue(preference.key, value);
        // Called after the value is set, so the effect can read it from the defaults. The old
        // value is not compared: the same shortcut sent twice calls it twice.
        if (preference.key == VHSettingsKeys::ShortcutKeyAutoLogin && effects.shortcutChanged)
            effects.shortcutChanged();
    }
    defaults.sync();
}
