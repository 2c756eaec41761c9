/*
 * Reads and writes the stored location of the package, applies it to a database, and translates it
 * to and from the map exchanged between the two programs. Folder and token are read only through
 * the stored type, so a leftover value of another storage stays hidden. Both write and receive go
 * through store, which removes whatever does not belong to the new type; only write syncs.
 */
#include "VHStorageSettings.h"

#include "Defaults.h"
#include "VHDatabase.h"
#include "VHSettingsKeys.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace {

// A folder path longer than this is no folder a person chose.
constexpr qsizetype MaxFolderLength = 4096;

// Works on the raw integer, so that a stored or received code is checked before it is cast to the
// enum.
bool isStorageCode(qint64 code)
{
    return code >= VHDatabaseStorageTypeLocal && code <= VHDatabaseStorageTypeDropbox;
}

// Removes as well as sets: going from a chosen folder to the local storage deletes StorageURL,
// even if a folder is passed along. The caller decides whether to sync.
void store(Defaults &defaults, VHDatabaseStorageType type, const QString &folder, const QByteArray &cloudToken)
{
    if (type == VHDatabaseStorageTypeDropbox && !folder.isEmpty())
        defaults.setValue(VHSettingsKeys::StorageURL, folder);
    else
        defaults.remove(VHSettingsKeys::StorageURL);
    if (type == VHDatabaseStorageTypeCloud && !cloudToken.isEmpty())
        defaults.setValue(VHSettingsKeys::UbiquityIdentityToken, cloudToken);
    else
        defaults.remove(VHSettingsKeys::UbiquityIdentityToken);
    defaults.setValue(VHSettingsKeys::StorageType, static_cast<qint64>(type));
}

} // namespace

VHDatabaseStorageType VHStorageSettings::type() const
{
    const qint64 code = m_defaults.integerValue(VHSettingsKeys::StorageType);
    return isStorageCode(code) ? static_cast<VHDatabaseStorageType>(code) : VHDatabaseStorageTypeUndefined;
}

QString VHStorageSettings::folder() const
{
    return type() == VHDatabaseStorageTypeDropbox ? m_defaults.stringValue(VHSettingsKeys::StorageURL) : QString();
}

QByteArray VHStorageSettings::cloudToken() const
{
    return type() == VHDatabaseStorageTypeCloud ? m_defaults.dataValue(VHSettingsKeys::UbiquityIdentityToken)
                                                : QByteArray();
}

// An empty folder counts as missing too, and a path that now names a plain file does as well.
bool VHStorageSettings::isFolderMissing() const
{
    if (type() != VHDatabaseStorageTypeDropbox)
        return false;
    const QString chosen = folder();
    return chosen.isEmpty() || !QFileInfo(chosen).isDir();
}

void VHStorageSettings::write(VHDatabaseStorageType type, const QString &folder, const QByteArray &cloudToken)
{
    store(m_defaults, type, folder, cloudToken);
    m_defaults.sync();
}

// Tests only that a folder is stored, not that it exists; isFolderMissing answers that. point
// locks the database again, so its lock has to be recursive, and the outer lock keeps type, folder
// and token one change. For storages other than the cloud the token is empty, which replaces an
// earlier one.
bool VHStorageSettings::applyTo(VHDatabase &database) const
{
    const VHDatabaseStorageType chosen = type();
    const QString chosenFolder = folder();
    if (chosen == VHDatabaseStorageTypeUndefined
        || (chosen == VHDatabaseStorageTypeDropbox && chosenFolder.isEmpty()))
        return false;
    std::lock_guard locked(database);
    point(database, chosen, chosenFolder);
    database.setCloudToken(cloudToken());
    return true;
}

void VHStorageSettings::point(VHDatabase &database, VHDatabaseStorageType type, const QString &folder)
{
    std::lock_guard locked(database);
    database.setStorageType(type);
    database.setStorageURL(type == VHDatabaseStorageTypeDropbox ? folder : QString());
}

// A chosen-folder type with no stored folder is sent without StorageURL, which receive on the
// other side answers with NoFolder.
QCborMap VHStorageSettings::linkConfiguration() const
{
    QCborMap map;
    const VHDatabaseStorageType chosen = type();
    if (chosen == VHDatabaseStorageTypeUndefined)
        return map;
    if (const QString chosenFolder = folder(); !chosenFolder.isEmpty())
        map.insert(VHSettingsKeys::StorageURL, chosenFolder);
    if (const QByteArray token = cloudToken(); !token.isEmpty())
        map.insert(VHSettingsKeys::UbiquityIdentityToken, token);
    map.insert(VHSettingsKeys::StorageType, static_cast<qint64>(chosen));
    return map;
}

// Everything is validated before the first write, so a refused map leaves the defaults as they
// were. Undefined is accepted as a type, and storing it drops the folder and token. Since folders
// are compared in clean form, a received /data/box/ matches a stored /data/box and gives
// Unchanged.
VHStorageSettings::Received VHStorageSettings::receive(const QCborMap &configuration)
{
    if (!configuration.contains(VHSettingsKeys::StorageType))
        return Received::Absent;
    const QCborValue typeValue = configuration.value(VHSettingsKeys::StorageType);
    if (!typeValue.isInteger()
        || (typeValue.toInteger() != VHDatabaseStorageTypeUndefined && !isStorageCode(typeValue.toInteger())))
        return Received::NoStorageType;
    const auto received = static_cast<VHDatabaseStorageType>(typeValue.toInteger());
    if (received == VHDatabaseStorageTypeCloud)
        return Received::CloudNotHere;
    QString receivedFolder;
    if (received == VHDatabaseStorageTypeDropbox) {
        const QCborValue folderValue = configuration.value(VHSettingsKeys::StorageURL);
        receivedFolder = folderValue.isString() ? checkedFolder(folderValue.toString()) : QString();
        if (receivedFolder.isEmpty())
            return Received::NoFolder;
    }
    // The raw stored code: one that names no storage differs from any received one.
    if (m_defaults.integerValue(VHSettingsKeys::StorageType) == received && receivedFolder == folder())
        return Received::Unchanged;
    // No cloud identity applies to the storage types that can be received here.
    store(m_defaults, received, receivedFolder, {});
    return Received::Changed;
}

// The limits apply to the path as given, before cleaning: 4096 UTF-16 units pass, 4097 do not. A
// relative path is refused because its meaning would depend on the working directory of the
// program reading it.
QString VHStorageSettings::checkedFolder(const QString &path)
{
    if (path.isEmpty() || path.size() > MaxFolderLength || path.contains(QChar(0)) || !QDir::isAbsolutePath(path))
        return {};
    return QDir::cleanPath(path);
}
