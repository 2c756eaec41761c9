/*
 * Takes the package lock, exclusive for writing and shared for reading, runs the accessor under it
 * and releases it on return.
 */
#include "VHFileCoordinator.h"

#include "VHOwnChanges.h"
#include "VHPackageLock.h"
#include "VHPresenterProxy.h"

#include <QDir>

#include <memory>

bool VHFileCoordinator::coordinateWriting(const QString &package,
                                          const std::function<void(const QString &)> &accessor, VHError *error)
{
    return coordinate(package, true, accessor, error);
}

bool VHFileCoordinator::coordinateReading(const QString &package,
                                          const std::function<void(const QString &)> &accessor, VHError *error)
{
    return coordinate(package, false, accessor, error);
}

bool VHFileCoordinator::coordinate(const QString &package, bool writing,
                                   const std::function<void(const QString &)> &accessor, VHError *error)
{
    const QString path = QDir::cleanPath(package);
    // Both paths must match exactly; a presenter of another path is treated like none.
    const bool presented = m_presenter && m_presenter->presentedItemURL() == path;
    std::unique_ptr<VHPackageLock> ownLock;
    // Uses the presenter's own lock object if there is one for this path. `ownLock` is declared
    // before the locker, so it outlives the unlocking.
    VHPackageLock &lock = presented ? m_presenter->packageLock() : *(ownLock = std::make_unique<VHPackageLock>(path));
    VHPackageLocker locker(lock, writing ? VHPackageLock::Exclusive : VHPackageLock::Shared, m_timeoutMs, error);
    if (!locker.isLocked())
        return false;
    if (writing && presented)
        m_presenter->ownChanges().beginSession();
    accessor(path);
    // Ends before the locker lets go, so the session covers only changes made under the lock.
    if (writing && presented)
        m_presenter->ownChanges().endSession();
    return true;
}
