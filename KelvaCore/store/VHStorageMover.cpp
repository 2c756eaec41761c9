/*
 * Moves the database package between the local container and a chosen folder, and repoints the
 * store afterwards. The public moves work out source and destination and hand them to move, which
 * checks them, takes down the presenter, opens the journal, lets movePackage change the disk, and
 * then points the store at the new place or back at the old one. movePackage locks both packages
 * and tries a rename, with copy and swap when that crosses filesystems. The settings switch once
 * the package stands at its destination, and the journal is cleared last.
 */
#include "VHStorageMover.h"

#include "VHDatabase.h"
#include "VHFileCoordinator.h"
#include "VHPackageLock.h"
#include "VHStoreLocations.h"
#include "VHStoreLog.h"
#include "VHFaultPoint.h"
#include "VHPackageSwap.h"
#include "VHStorageMoveJournal.h"
#include "VHTreeCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

namespace {

VHError moverError(VHStorageMover::ErrorCode code, const QString &text)
{
    return {VHStorageMover::errorDomain(), code, text};
}

} // namespace

// Without a beforeStep hook the step is allowed. A refused step returns false before its work
// starts, so the caller has only earlier steps to undo.
bool VHStorageMover::step(const QString &name, VHError *error) const
{
    if (!m_options.beforeStep || m_options.beforeStep(name))
        return true;
    vhSetError(error, moverError(InjectedFault, QStringLiteral("Fault injected before %1").arg(name)));
    return false;
}

// A copy has its own inode, so the source identity that move recorded no longer fits the tree that
// will land at the destination. This has to run once the copy is whole and before it is installed;
// a rename keeps the inode and needs no second record.
void VHStorageMover::recordMoved(const QString &tree)
{
    if (m_settings)
        VHStorageMoveJournal(*m_settings).setMoved(VHStorageMoveJournal::identityOf(tree));
    VHFaultPoint::hit("move.recordMoved");
}

// Runs right after the rename or the swap, with both package locks still held. From here on
// movePackage can only return true, so a move that reports failure has not switched the settings.
void VHStorageMover::switchSettings()
{
    VHFaultPoint::hit("move.placed");
    if (m_settings)
        VHStorageMoveJournal(*m_settings).switchToDestination();
    VHFaultPoint::hit("move.switched");
}

bool VHStorageMover::moveToCloud(VHError *error)
{
    const VHError failure =
        moverError(CloudUnavailable, QCoreApplication::translate("VHStorageMover", "iCloud is not available."));
    qCWarning(vhStoreLog).noquote() << "Failed to move Database to iCloud:" << failure.toString();
    vhSetError(error, failure);
    return false;
}

// Only the store changes here: no file is moved, and neither settings nor journal are written. The
// presenter goes down before the location changes and is set up again after it. The stored folder
// is the package's parent: /home/u/Box/Kelva.klvdb gives /home/u/Box.
bool VHStorageMover::removeFromCloud(const QString &destinationPackage, VHError *)
{
    std::lock_guard locked(m_database);
    m_database.setCloudToken({});
    m_database.destroyProxy();
    if (destinationPackage.isEmpty()) {
        m_database.setStorageType(VHDatabaseStorageTypeLocal);
        m_database.setStorageURL({});
    } else {
        m_database.setStorageType(VHDatabaseStorageTypeDropbox);
        m_database.setStorageURL(QFileInfo(QDir::cleanPath(destinationPackage)).absolutePath());
    }
    m_database.setupProxy();
    m_database.updateCache();
    return true;
}

bool VHStorageMover::moveToDropbox(const QString &folder, VHError *error)
{
    const QString source = m_database.localStorageURL();
    return move(source, VHStoreLocations::packageInFolder(QDir::cleanPath(folder)), VHDatabaseStorageTypeDropbox,
                QDir::cleanPath(folder), error);
}

// move takes the same lock again on this thread, so the database's lock has to be recursive. An
// empty database path falls back to the package name inside the stored folder; if that is empty
// too, move answers NoDatabase.
bool VHStorageMover::removeFromDropbox(VHError *error)
{
    std::lock_guard locked(m_database);
    QString source = m_database.databaseURL();
    if (source.isEmpty() && !m_database.storageURL().isEmpty())
        source = VHStoreLocations::packageInFolder(m_database.storageURL());
    const bool ok = move(source, m_database.localStorageURL(), VHDatabaseStorageTypeLocal, {}, error);
    return ok;
}

bool VHStorageMover::move(const QString &source, const QString &destination, VHDatabaseStorageType type,
                          const QString &folder, VHError *error)
{
    std::lock_guard locked(m_database);
    VHError failure;
    bool ok = true;
    if (source.isEmpty() || !QFileInfo(source).isDir()) {
        failure = moverError(NoDatabase, QCoreApplication::translate("VHStorageMover", "There is no database to move."));
        ok = false;
    } else if (VHTreeCopy::isSameOrInside(destination, source) || VHTreeCopy::isSameOrInside(source, destination)) {
        failure = moverError(SameLocation,
                             QCoreApplication::translate("VHStorageMover", "The database is already in this folder."));
        ok = false;
    }
    const VHDatabaseStorageType oldType = m_database.storageType();
    const QString oldFolder = m_database.storageURL();
    if (ok) {
        // This program's presenter must not see its own package leave.
        m_database.destroyProxy();
        if (m_settings) {
            VHStorageMoveJournal(*m_settings)
                .begin({.source = QDir::cleanPath(source),
                        .destination = QDir::cleanPath(destination),
                        .sourceType = oldType,
                        .sourceFolder = oldFolder,
                        .type = type,
                        .folder = folder,
                        .moved = VHStorageMoveJournal::identityOf(source)});
        }
        VHFaultPoint::hit("move.recorded");
        ok = movePackage(source, destination, &failure);
        if (m_settings) {
            if (ok)
                VHFaultPoint::hit("move.forget");
            // Cleared on success and failure alike, but not before movePackage has returned: a
            // kill during the move would otherwise leave no record to recover from.
            VHStorageMoveJournal(*m_settings).clear();
        }
    }
    if (ok) {
        m_database.setStorageType(type);
        m_database.setStorageURL(folder);
        m_database.setCloudToken({});
    } else {
        m_database.setStorageType(oldType);
        m_database.setStorageURL(oldFolder);
        qCWarning(vhStoreLog).noquote() << (type == VHDatabaseStorageTypeLocal ? "removeFromDropbox:" : "moveToDropbox:")
                                        << failure.toString();
        vhSetError(error, failure);
    }
    if (m_database.storageType() != VHDatabaseStorageTypeUndefined || !m_database.storageURL().isEmpty()) {
        m_database.setupProxy();
        m_database.updateCache();
    }
    return ok;
}

bool VHStorageMover::movePackage(const QString &source, const QString &destination, VHError *error)
{
    const QString from = QDir::cleanPath(source);
    const QString to = QDir::cleanPath(destination);
    const QString toFolder = QFileInfo(to).absolutePath();
    if (!QFileInfo(toFolder).isDir()) {
        vhSetError(error, VHError::posix(ENOENT, QCoreApplication::translate("VHStorageMover", "The folder %1 does not exist.")
                                                      .arg(toFolder)));
        return false;
    }

    // Both packages are held against the other program, in a fixed order.
    VHPackageLock sourceLock(from);
    VHPackageLock destinationLock(to);
    // The order follows the lock file paths, not the direction of the move: A to B and B to A both
    // take the smaller path first, so neither holds one lock while waiting for the other.
    VHPackageLock *first = &sourceLock;
    VHPackageLock *second = &destinationLock;
    if (VHPackageLock::lockFilePath(to) < VHPackageLock::lockFilePath(from))
        std::swap(first, second);
    VHPackageLocker firstHeld(*first, VHPackageLock::Exclusive, VHFileCoordinator::defaultTimeoutMs, error);
    if (!firstHeld.isLocked())
        return false;
    VHPackageLocker secondHeld(*second, VHPackageLock::Exclusive, VHFileCoordinator::defaultTimeoutMs, error);
    if (!secondHeld.isLocked())
        return false;

    QString aside;
    const QFileInfo existing(to);
    // A dangling link does not count as existing but still occupies the name, hence the second
    // test.
    const bool occupied = existing.exists() || existing.isSymLink();
    // Puts the replaced package back under its name. Clearing aside, even when that failed, keeps
    // the cleanup at the end from deleting it and lets the copy path start afresh.
    const auto rollBack = [&] {
        if (!aside.isEmpty() && !VHTreeCopy::renameNoReplace(aside, to, nullptr))
            qCWarning(vhStoreLog).noquote() << "move: the replaced database stays at" << aside;
        aside.clear();
    };

    bool moved = false;
    if (!m_options.alwaysCopy) {
        // Within one filesystem: the source itself is renamed into place; the
        // journal knows it by its identity, so a kill before the settings were
        // switched is finished at the next start.
        if (occupied) {
            aside = VHTreeCopy::hiddenSibling(to, QStringLiteral("replaced"));
            VHFaultPoint::hit("move.aside");
            if (!step(stepAsideDestination(), error) || !VHTreeCopy::renameNoReplace(to, aside, error))
                return false;
        }
        if (!step(stepPlace(), error)) {
            rollBack();
            return false;
        }
        VHError renameError;
        VHFaultPoint::hit("move.rename");
        moved = VHTreeCopy::renameNoReplace(from, to, &renameError);
        if (moved)
            switchSettings();
        if (!moved) {
            rollBack();
            // EXDEV means the two paths lie on different filesystems, so the copy below takes
            // over; any other error ends the move.
            if (renameError.code != EXDEV) {
                vhSetError(error, renameError);
                return false;
            }
        }
    }
    if (!moved) {
        // Across filesystems: a whole copy is made beside the destination and
        // swapped in (VHPackageSwap), so the destination is never missing.
        const QString incoming = VHTreeCopy::hiddenSibling(to, QStringLiteral("incoming"));
        if (!step(stepCopy(), error) || !VHTreeCopy::copy(from, incoming, error))
            return false;
        recordMoved(incoming);
        if ((occupied && !step(stepAsideDestination(), error)) || !step(stepPlace(), error)
            || !VHPackageSwap::install(incoming, to, &aside, error)) {
            // The source has not been touched yet, so dropping the copy is enough to give up here.
            QDir(incoming).removeRecursively();
            return false;
        }
        switchSettings();
        // The copy is complete and in place, and the settings name it: only now
        // does the source go.
        VHError removal;
        VHFaultPoint::hit("move.removeSource");
        // A source that cannot be removed is logged without failing the move, because the
        // destination is already whole and in use. The separate error object keeps the caller's
        // error untouched.
        if (!step(stepRemoveSource(), &removal) || !VHTreeCopy::remove(from, &removal))
            qCWarning(vhStoreLog).noquote() << "move: the old database stays at" << from << removal.toString();
    }
    if (!aside.isEmpty()) {
        VHFaultPoint::hit("move.removeReplaced");
        if (!VHTreeCopy::remove(aside, nullptr))
            qCWarning(vhStoreLog).noquote() << "move: the replaced database stays at" << aside;
    }
    return true;
}
