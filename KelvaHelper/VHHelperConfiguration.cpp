#include "VHHelperConfiguration.h"

#include "Defaults.h"
#include "MASShortcut.h"

#include <QDir>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(vhHelperConfigLog, "kelva.helper.config")

namespace {

const QString storageTypeKey = QStringLiteral("StorageType");
const QString storageURLKey = QStringLiteral("StorageURL");
const QString tokenKey = QStringLiteral("UbiquityIdentityToken");
const QString shortcutKey = QStringLiteral("ShortcutKeyAutoLogin");

// A folder path longer than this is no folder a person chose.
constexpr qsizetype MaxFolderLength = 4096;

enum class Kind { Boolean, Integer, NonNegativeInteger, Shortcut };

struct Preference
{
    QString key;
    Kind kind;
};

// In the order they are stored.
const Preference preferences[] = {
    {QStringLiteral("AutoLockEnabled"), Kind::Boolean},
    {QStringLiteral("AutoLockTimeout"), Kind::NonNegativeInteger},
    {QStringLiteral("LockWhenScreenSaverActivated"), Kind::Boolean},
    {QStringLiteral("ItemViewSorting"), Kind::Integer},
    {QStringLiteral("ItemViewSortingDescending"), Kind::Boolean},
    {QStringLiteral("AutomaticallyAskToSavePasswords"), Kind::Boolean},
    {shortcutKey, Kind::Shortcut},
    {QStringLiteral("AutomaticBackups"), Kind::Boolean},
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
        if (value.isInteger() && (value.toInteger() == 0 || value.toInteger() == 1))
            return value.toInteger() == 1;
        return {};
    case Kind::Integer:
        return value.isInteger() ? QVariant(value.toInteger()) : QVariant();
    case Kind::NonNegativeInteger:
        return value.isInteger() && value.toInteger() >= 0 ? QVariant(value.toInteger()) : QVariant();
    case Kind::Shortcut:
        if (!value.isByteArray())
            return {};
        if (!MASShortcut::shortcutWithData(value.toByteArray())
            && value.toByteArray() != MASShortcut::dataForNoShortcut())
            return {};
        return value.toByteArray();
    }
    return {};
}

// The chosen folder as it is stored: an absolute, clean path; empty when the
// value is none.
QString checkedFolder(const QCborValue &value)
{
    if (!value.isString())
        return {};
    const QString path = value.toString();
    if (path.isEmpty() || path.size() > MaxFolderLength || path.contains(QChar(0)) || !QDir::isAbsolutePath(path))
        return {};
    return QDir::cleanPath(path);
}

void applyStorage(const QCborMap &configuration, Defaults &defaults, const VHHelperConfiguration::Effects &effects)
{
    const QCborValue typeValue = configuration.value(storageTypeKey);
    if (!typeValue.isInteger() || typeValue.toInteger() < VHDatabaseStorageTypeUndefined
        || typeValue.toInteger() > VHDatabaseStorageTypeDropbox) {
        skip(storageTypeKey, "not a storage type");
        return;
    }
    const auto type = static_cast<VHDatabaseStorageType>(typeValue.toInteger());
    if (type == VHDatabaseStorageTypeCloud) {
        qCWarning(vhHelperConfigLog) << "doChangeConfiguration: iCloud storage is not available here;"
                                        " the storage settings are ignored";
        return;
    }
    QString folder;
    if (type == VHDatabaseStorageTypeDropbox) {
        folder = checkedFolder(configuration.value(storageURLKey));
        if (folder.isEmpty()) {
            skip(storageURLKey, "a chosen-folder storage needs an absolute folder path");
            return;
        }
    }
    const qint64 storedType = defaults.integerValue(storageTypeKey);
    const QString storedFolder = defaults.stringValue(storageURLKey);
    if (storedType == type && (type != VHDatabaseStorageTypeDropbox || storedFolder == folder))
        return;

    if (folder.isEmpty())
        defaults.remove(storageURLKey);
    else
        defaults.setValue(storageURLKey, folder);
    defaults.setValue(storageTypeKey, static_cast<qint64>(type));
    // No cloud identity applies to the other storage types.
    defaults.remove(tokenKey);
    if (effects.storageChanged)
        effects.storageChanged(type, folder);
}

} // namespace

void VHHelperConfiguration::apply(const QCborMap &configuration, Defaults &defaults, const Effects &effects)
{
    if (configuration.contains(storageTypeKey))
        applyStorage(configuration, defaults, effects);

    for (const Preference &preference : preferences) {
        if (!configuration.contains(preference.key))
            continue;
        const QVariant value = checked(configuration.value(preference.key), preference.kind);
        if (!value.isValid()) {
            skip(preference.key, "wrong type");
            continue;
        }
        defaults.setValue(preference.key, value);
        if (preference.key == shortcutKey && effects.shortcutChanged)
            effects.shortcutChanged();
    }
    defaults.sync();
}
