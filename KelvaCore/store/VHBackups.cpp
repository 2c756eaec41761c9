/*
 * Makes dated copies of the database package, thins them out and puts one back in place of the
 * live package. backupIfNeeded decides from the dates in the folder names and the modification
 * times in the package whether a copy is due, then calls backupDatabase, which copies under a
 * shared coordination lock and renames the result into place. restoreDatabaseFromURL goes the
 * other way: copy first, close the store down, then swap under the exclusive lock. Both build
 * under a temporary name beside the final one, so an interrupted copy is not taken for a finished
 * one.
 */
#include "VHBackups.h"

#include "VHFaultPoint.h"

#include "Defaults.h"
#include "VHClock.h"
#include "VHCrypto.h"
#include "VHDatabase.h"
#include "VHFileCoordinator.h"
#include "VHPackageLock.h"
#include "VHPresenterProxy.h"
#include "VHSettingsKeys.h"
#include "VHStoreLocations.h"
#include "VHStoreLog.h"
#include "VHPackageSwap.h"
#include "VHTreeCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>

namespace {

VHError backupError(VHBackups::ErrorCode code, const QString &text)
{
    return {VHBackups::errorDomain(), code, text};
}

// Looks only for the file and does not decode it, so a dated backup counts towards the limit even
// if its config file cannot be read.
bool holdsConfig(const QString &folder)
{
    return QFileInfo(folder + QStringLiteral("/default/config.data")).isFile();
}

} // namespace

VHBackups::VHBackups(VHDatabase &database) : m_database(database) {}

VHBackups::VHBackups(VHDatabase &database, Options options) : m_database(database), m_options(std::move(options)) {}

// Asked anew at each backup, so a changed setting takes effect at the next one.
int VHBackups::limit() const
{
    if (m_options.backupLimit)
        return m_options.backupLimit();
    return int(Defaults::standard().integerValue(VHSettingsKeys::BackupLimit));
}

// Without a hook every step passes. A refusal becomes an ordinary error, so callers go through the
// same cleanup as for a real failure.
bool VHBackups::step(const QString &name, VHError *error) const
{
    if (!m_options.beforeStep || m_options.beforeStep(name))
        return true;
    vhSetError(error, backupError(InjectedFault, QStringLiteral("Fault injected before %1").arg(name)));
    return false;
}

// Derived from the local storage path even when the package itself is kept elsewhere, so changing
// the storage location does not lose sight of earlier backups.
QString VHBackups::backupsFolder() const
{
    return QFileInfo(m_database.localStorageURL()).absolutePath() + u'/' + folderName();
}

// Hands out a copy of the path and releases the lock at once, so the store is not held up during a
// long copy.
QString VHBackups::presentedPackage() const
{
    std::lock_guard locked(m_database);
    return m_database.databaseURL();
}

// The order is month, day, year: "03-07-24-18-05-09" is 7 March 2024, 18:05:09. The pattern checks
// only digits; the validity test below turns away names such as "02-30-24-10-00-00".
QDateTime VHBackups::dateOfBackup(const QString &name)
{
    // "yy" would read as 19yy: the two-digit year is taken as 20yy by hand.
    static const QRegularExpression pattern(QStringLiteral("^(\\d\\d)-(\\d\\d)-(\\d\\d)-(\\d\\d)-(\\d\\d)-(\\d\\d)$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return {};
    const QDate date(2000 + match.captured(3).toInt(), match.captured(1).toInt(), match.captured(2).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::LocalTime);
}

// An existing but empty folder gives an empty list, which is not the same answer as nullopt.
std::optional<QStringList> VHBackups::backupURLs() const
{
    const QString folder = backupsFolder();
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    QDir dir(folder);
    if (!dir.isReadable()) {
        qCWarning(vhStoreLog).noquote() << "backupURLs:" << folder << "cannot be read";
        return std::nullopt;
    }
    QStringList urls;
    // QDir::Hidden is left out on purpose of the filter, so a backup still being built under its
    // hidden name is not listed.
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Unsorted);
    for (const QString &name : names)
        urls.append(folder + u'/' + name);
    return urls;
}

bool VHBackups::hasBackups() const
{
    const QString folder = backupsFolder();
    const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The date is tested first because it needs only the name; the key file is opened just for
    // dated folders, and the search ends at the first good one.
    return std::any_of(names.cbegin(), names.cend(), [&](const QString &name) {
        return dateOfBackup(name).isValid() && VHDatabase::checkDatabaseAtURL(folder + u'/' + name);
    });
}

// False has two meanings: nothing was due, with `error` untouched, or the backup failed, with
// `error` set. Failure to remove the oldest backup is only logged, since the new one is already in
// place.
bool VHBackups::backupIfNeeded(VHError *error)
{
    // Held from the look at the dates to the end of the copy: two calls at once would otherwise
    // both find the newest backup too old and make one each. The mutex is not recursive, so
    // nothing called from here may call this method again.
    std::lock_guard serial(m_backupMutex);
    const QString package = presentedPackage();
    // No package at the location (none made yet, or it was just deleted): there
    // is nothing to back up, and nothing failed.
    if (package.isEmpty() || !QFileInfo(package).isDir())
        return false;
    // A key file that cannot be read makes a copy no one can restore, and the
    // copy would count as the newest backup and push a good one out.
    if (!VHDatabase::checkDatabaseAtURL(package)) {
        qCWarning(vhStoreLog).noquote() << "database backup process - skipped: the key file of" << package
                                        << "cannot be read";
        return false;
    }
    const QDateTime started = VHClock::currentDateTime();
    const QString folder = backupsFolder();
    if (!QDir().mkpath(folder)) {
        const VHError failure = VHError::posix(EACCES, QStringLiteral("Cannot create %1").arg(folder));
        qCWarning(vhStoreLog).noquote() << "database backup process - failed with error:" << failure.toString();
        vhSetError(error, failure);
        return false;
    }

    int counted = 0;
    QDateTime newest;
    QDateTime oldest;
    QString oldestURL;
    const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QString entry = folder + u'/' + name;
        const QDateTime date = dateOfBackup(name);
        // Only dated backups count; anything else in the folder is left alone.
        if (!date.isValid() || !holdsConfig(entry))
            continue;
        ++counted;
        // A backup dated ahead of now (the clock was wrong, or the time zone
        // changed) says nothing about the package's age: it would otherwise
        // stop every backup until that date.
        if (date <= started && (!newest.isValid() || date > newest))
            newest = date;
        // Dates are compared, not names: names begin with the month, so "01-05-25" sorts before
        // "12-30-24" although it is later.
        if (!oldest.isValid() || date < oldest) {
            oldest = date;
            oldestURL = entry;
        }
    }

    // At exactly 86400 seconds the newest backup is still too recent; the next one is due from
    // 86401 on.
    if (newest.isValid() && newest.secsTo(started) < minimumAgeSeconds)
        return false;

    // Without a usable newest backup there is nothing to compare with, so the scan is skipped and
    // a backup is made.
    bool changed = !newest.isValid();
    if (!changed) {
        // Folders are listed along with files: a file deleted from a subfolder leaves no entry of
        // its own, but changes that folder's modification time.
        QDirIterator it(package, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QDateTime modified = it.fileInfo().lastModified();
            if (!modified.isValid()) {
                qCWarning(vhStoreLog).noquote() << "Can't get resource value for:" << it.filePath();
                break;
            }
            // Equal counts as changed. Names hold whole seconds and give the start of the copy, so
            // a file written in that same second may have missed it. One needless backup costs
            // less than a missed change.
            if (modified >= newest) {
                changed = true;
                break;
            }
        }
    }
    if (!changed)
        return false;

    qCInfo(vhStoreLog) << "database backup process - started";
    VHError failure;
    if (backupDatabase(&failure).isEmpty()) {
        qCWarning(vhStoreLog).noquote() << "database backup process - failed with error:" << failure.toString();
        vhSetError(error, failure);
        return false;
    }
    qCInfo(vhStoreLog) << "database backup process - completed";

    // A limit below one would remove the backup just made.
    if (counted >= qMax(1, limit()) && !oldestURL.isEmpty()) {
        // `counted` was taken before the new backup: with a limit of 7 and 7 found, there are now
        // 8, and removing the oldest brings them back to 7. Removal comes after success, so a
        // failed backup never costs an old one.
        qCInfo(vhStoreLog).noquote() << "removing oldest backup:" << oldestURL;
        VHError removal;
        if (!VHTreeCopy::remove(oldestURL, &removal))
            qCWarning(vhStoreLog).noquote() << "can't remove oldest backup:" << removal.toString();
    }
    return true;
}

QString VHBackups::backupDatabase(VHError *error)
{
    // Taken before the wait for the lock and the copy, because the name must not be later than the
    // state it holds: backupIfNeeded would then overlook changes made in between.
    const QDateTime started = VHClock::currentDateTime();
    const QString package = presentedPackage();
    if (package.isEmpty() || !QFileInfo(package).isDir()) {
        vhSetError(error, backupError(NoDatabase, QStringLiteral("No database is open")));
        return {};
    }
    const QString folder = backupsFolder();
    if (!QDir().mkpath(folder)) {
        vhSetError(error, VHError::posix(EACCES, QStringLiteral("Cannot create %1").arg(folder)));
        return {};
    }
    // In the same folder as the final name, so the last step is a plain rename.
    const QString building =
        VHTreeCopy::hiddenSibling(folder + u'/' + started.toString(nameFormat()), QStringLiteral("partial"));
    VHError failure;
    bool ok = false;
    // Shared: the other program's writers wait, so the copy is one consistent state.
    const bool coordinated = VHFileCoordinator(nullptr).coordinateReading(
        package,
        [&](const QString &path) { ok = step(stepCopy(), &failure) && VHTreeCopy::copy(path, building, &failure); },
        &failure);
    // Both are needed: `ok` tells whether the copy worked, `coordinated` whether the lock round it
    // did.
    ok = ok && coordinated;
    // Never into an existing backup: one made in the same second (Back Up Now
    // and the other program's own backup, say) stays as it is, and this one
    // takes the next second that is free. The names stay plain dates, which
    // every list of backups reads.
    QString placed;
    // A start at 10:15:30 tries the names for :30, :31, :32, :33 and :34. If all five are taken it
    // gives up with MadeMomentsAgo; an error other than EEXIST ends it at once. The loop does not
    // run at all when the copy failed.
    for (int later = 0; ok && placed.isEmpty(); ++later) {
        const QString name = folder + u'/' + started.addSecs(later).toString(nameFormat());
        VHError renaming;
        if (VHTreeCopy::renameNoReplace(building, name, &renaming)) {
            placed = name;
        } else if (renaming.code != EEXIST || later + 1 >= sameSecondTries) {
            QDir(building).removeRecursively();
            failure = renaming.code == EEXIST
                ? backupError(MadeMomentsAgo,
                              QCoreApplication::translate("VHBackups", "A backup was made a moment ago; "
                                                                       "try again in a few seconds."))
                : renaming;
            ok = false;
        }
    }
    if (!ok) {
        qCWarning(vhStoreLog).noquote() << "backupDatabase:" << failure.toString();
        vhSetError(error, failure);
        return {};
    }
    return placed;
}

// Up to the state changes a failure leaves the store open as it was. After them the password, the
// master key and the proxy are gone, so the store ends locked even when the swap fails and the old
// package stays.
bool VHBackups::restoreDatabaseFromURL(const QString &backup, VHError *error)
{
    const QString source = QDir::cleanPath(QFileInfo(backup).absoluteFilePath());
    if (!QFileInfo(source).isDir() || !VHDatabase::checkDatabaseAtURL(source)) {
        vhSetError(error, backupError(NotABackup, QCoreApplication::translate("VHBackups", "%1 is no backup of a database.")
                                                      .arg(backup)));
        return false;
    }

    // Held to the end of the method, the copy included, so the store cannot move to another
    // package between choosing the target and the swap.
    std::lock_guard locked(m_database);
    // Only ever the store's own package.
    QString target = m_database.databaseURL();
    // With no package open, the target is the place where the set storage type would keep one, so
    // a restore also works after the package was lost.
    if (target.isEmpty()) {
        if (m_database.storageType() == VHDatabaseStorageTypeDropbox && !m_database.storageURL().isEmpty())
            target = VHStoreLocations::packageInFolder(m_database.storageURL());
        else if (m_database.storageType() == VHDatabaseStorageTypeLocal)
            target = m_database.localStorageURL();
    }
    VHError failure;
    if (target.isEmpty()) {
        failure = backupError(NoDatabase, QStringLiteral("No storage location is set"));
    } else if (VHTreeCopy::isSameOrInside(source, target) || VHTreeCopy::isSameOrInside(target, source)) {
        // Refused in both directions: a backup inside the package would be moved away along with
        // it by the swap, and a package inside the backup would be copied as part of its own
        // replacement.
        failure = backupError(NotABackup, QStringLiteral("The backup is the database itself"));
    }

    // The copy is made first, beside the package: until the swap nothing changes.
    const QString incoming = target.isEmpty() ? QString() : VHTreeCopy::hiddenSibling(target, QStringLiteral("restoring"));
    // The first test keeps an earlier refusal from reaching the copy. `incoming` is empty only
    // when `target` is, and that case has already set `failure`.
    if (failure.isNull() && (!step(stepCopy(), &failure) || !VHTreeCopy::copy(source, incoming, &failure)))
        qCWarning(vhStoreLog).noquote() << "restoreDatabaseFromURL:" << failure.toString();
    if (!failure.isNull()) {
        vhSetError(error, failure);
        return false;
    }

    m_database.setState(VHDatabaseStateConfigChanged);
    m_database.setState(VHDatabaseStateRestoring);
    m_database.m_password = QString();
    // Nothing may be written into the restored package with the key of the one it replaces.
    m_database.crypto().clearMasterKey();
    m_database.destroyProxy();

    bool swapped = false;
    const bool coordinated = VHFileCoordinator(nullptr).coordinateWriting(
        target,
        [&](const QString &path) {
            QString old;
            if (!step(stepSwap(), &failure) || !VHPackageSwap::install(incoming, path, &old, &failure))
                return;
            // Set before the old package is removed: from here the restore has succeeded, and a
            // leftover old package is only logged.
            swapped = true;
            VHFaultPoint::hit("restore.removeOld");
            if (!old.isEmpty() && !VHTreeCopy::remove(old, nullptr))
                qCWarning(vhStoreLog).noquote() << "restoreDatabaseFromURL: the replaced database stays at" << old;
        },
        &failure);
    // `incoming` is still a separate copy when the swap did not happen, and would otherwise stay
    // beside the package.
    if (!coordinated || !swapped) {
        QDir(incoming).removeRecursively();
        qCWarning(vhStoreLog).noquote() << "restoreDatabaseFromURL:" << failure.toString();
        vhSetError(error, failure);
    }
    // Done after success and failure alike, so the store does not stay in the restoring state and
    // looks again at what is now on disk.
    m_database.setState(VHDatabaseStateNone);
    m_database.updateCache();
    return coordinated && swapped;
}
