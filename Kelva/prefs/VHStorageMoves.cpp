/*
 * Decides what choosing a storage location means, inspects a destination folder and carries out
 * the move. actionFor and checkFolder change nothing; moveToLocal and moveToFolder do, both in the
 * same order: a mover that records in the defaults, the move itself, then word to the helper on
 * success. The current place comes from two sources: checkFolder takes it from the settings
 * through livePackage, the moves ask the store. No state is kept between calls.
 */
#include "VHStorageMoves.h"

#include "VHDatabase.h"
#include "VHHelperProxy.h"
#include "VHStorageMover.h"
#include "VHStorageSettings.h"
#include "VHStoreLocations.h"
#include "VHTreeCopy.h"

#include <QDir>
#include <QFileInfo>

// A local database and the Dropbox tag give ToFolder. A database already in a folder gives None
// for that same tag at the first test, so choosing it again never leads to another folder. Unknown
// tags give None too.
VHStorageMoves::Action VHStorageMoves::actionFor(VHDatabaseStorageType current, int tag)
{
    // Without a database in some place there is nothing to move.
    if (tag == current || current == VHDatabaseStorageTypeUndefined)
        return Action::None;
    switch (tag) {
    case VHDatabaseStorageTypeLocal:
        return Action::ToLocal;
    case VHDatabaseStorageTypeCloud:
        return Action::ToCloud;
    case VHDatabaseStorageTypeDropbox:
        // The store moves only this computer's package into a folder (or takes a
        // cloud one there); a folder-to-folder move would take the wrong package.
        return current == VHDatabaseStorageTypeLocal || current == VHDatabaseStorageTypeCloud ? Action::ToFolder
                                                                                              : Action::None;
    default:
        return Action::None;
    }
}

// The settings hold the chosen folder, not the package in it, so the package path is built here.
// The cloud type, or a folder type with no folder stored, gives an empty string, and checkFolder
// then skips its overlap test.
QString VHStorageMoves::livePackage(const VHPreferencesServices &services)
{
    const VHStorageSettings settings(services.defaults);
    switch (settings.type()) {
    case VHDatabaseStorageTypeLocal:
        return services.store.localStorageURL();
    case VHDatabaseStorageTypeDropbox:
        return settings.folder().isEmpty() ? QString() : VHStoreLocations::packageInFolder(settings.folder());
    default:
        return {};
    }
}

bool VHStorageMoves::localHoldsDatabase(const VHPreferencesServices &services)
{
    const QFileInfo local(services.store.localStorageURL());
    // exists() follows a link and is false when its target is gone; isSymLink() makes such a
    // dangling link count as a database too.
    return local.exists() || local.isSymLink();
}

VHStorageMoves::FolderCheck VHStorageMoves::checkFolder(const VHPreferencesServices &services, const QString &folder)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
        return FolderCheck::NotAFolder;
    const QString destination = VHStoreLocations::packageInFolder(QDir::cleanPath(info.absoluteFilePath()));
    const QString live = livePackage(services);
    // Tested both ways round: the destination can lie inside the live package, when the user picks
    // a folder within it, or contain it.
    if (!live.isEmpty() && (VHTreeCopy::isSameOrInside(destination, live) || VHTreeCopy::isSameOrInside(live, destination)))
        return FolderCheck::IsCurrentLocation;
    const QFileInfo there(destination);
    return there.exists() || there.isSymLink() ? FolderCheck::HoldsDatabase : FolderCheck::Free;
}

VHJobResult VHStorageMoves::moveToLocal(const VHPreferencesServices &services)
{
    VHStorageMover mover(services.store, services.moverOptions);
    mover.recordIn(services.defaults);
    VHJobResult result;
    // Read once before the move, because the answer picks the mover's call and afterwards tells
    // whether the settings still have to be written here.
    const bool fromCloud = services.store.storageType() == VHDatabaseStorageTypeCloud;
    if (fromCloud)
        result.ok = mover.removeFromCloud({}, &result.error);
    else
        result.ok = mover.removeFromDropbox(&result.error);
    if (result.ok) {
        // A package that moved switched the settings itself, before its source went.
        if (fromCloud)
            VHStorageSettings(services.defaults).write(VHDatabaseStorageTypeLocal, {});
        services.helper.changeStorageConfiguration();
    }
    return result;
}

VHJobResult VHStorageMoves::moveToFolder(const VHPreferencesServices &services, const QString &folder)
{
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    VHStorageMover mover(services.store, services.moverOptions);
    mover.recordIn(services.defaults);
    VHJobResult result;
    const bool fromCloud = services.store.storageType() == VHDatabaseStorageTypeCloud;
    // The two calls take different paths: removeFromCloud gets the full package path,
    // moveToDropbox the folder alone.
    if (fromCloud)
        result.ok = mover.removeFromCloud(VHStoreLocations::packageInFolder(clean), &result.error);
    else
        result.ok = mover.moveToDropbox(clean, &result.error);
    if (result.ok) {
        // The folder is stored without the package name, which livePackage adds. This comes before
        // the helper is told, so that the settings already name the new place by then.
        if (fromCloud)
            VHStorageSettings(services.defaults).write(VHDatabaseStorageTypeDropbox, clean);
        services.helper.changeStorageConfiguration();
    }
    return result;
}
