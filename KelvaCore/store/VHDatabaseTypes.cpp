/*
 * Names a storage type code for display as text; the parameter is a plain int, so codes outside
 * the enum are accepted too.
 */
#include "VHDatabaseTypes.h"

QString vhStorageTypeString(int storageType)
{
    switch (storageType) {
    case VHDatabaseStorageTypeLocal:
        return QStringLiteral("VHDatabaseStorageTypeLocal");
    case VHDatabaseStorageTypeCloud:
        return QStringLiteral("VHDatabaseStorageTypeCloud");
    case VHDatabaseStorageTypeDropbox:
        return QStringLiteral("VHDatabaseStorageTypeDropbox");
    default:
        return QStringLiteral("VHDatabaseStorageTypeUndefined");
    }
}
