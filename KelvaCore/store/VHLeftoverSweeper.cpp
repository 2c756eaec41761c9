#include "VHLeftoverSweeper.h"

#include "VHLeftovers.h"
#include "VHPackageLock.h"
#include "VHPackagePaths.h"
#include "VHStoreThreads.h"
#include "VHStoreLog.h"
#include "VHTreeCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

namespace {

bool isStale(const QString &name)
{
    const std::optional<VHLeftovers::Maker> maker = VHLeftovers::makerOf(name);
    return maker && !VHLeftovers::isRunning(*maker);
}

// In and beside a package everything Kelva leaves in passing is hidden.
bool isHiddenStale(const QString &name)
{
    return name.startsWith(u'.') && isStale(name);
}

bool removeEntry(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

// Entries of `folder` that `wanted` picks, without following links.
QStringList entries(const QString &folder, const std::function<bool(const QString &)> &wanted)
{
    QStringList found;
    const QStringList names
        = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (wanted(name))
            found.append(folder + u'/' + name);
    }
    return found;
}

// One read of `folder`: its hidden entries that are leftovers, and its real
// subfolders (never a link, never a hidden one). By entry type, without a stat
// each: a folder of the package may hold tens of thousands of records, and this
// runs before the first unlock.
struct Listing
{
    QStringList stale;
    QStringList subfolders;
};

Listing list(const QString &folder)
{
    Listing listing;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return listing;
    const int fd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.') {
            if (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))
                continue;
            const QString decoded = QFile::decodeName(name);
            if (isStale(decoded))
                listing.stale.append(folder + u'/' + decoded);
            continue;
        }
        bool isDir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDir = ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (isDir)
            listing.subfolders.append(folder + u'/' + QFile::decodeName(name));
    }
    ::closedir(dir);
    return listing;
}

void sweepTree(const QString &folder, int depth, QStringList *removed)
{
    const Listing listing = list(folder);
    for (const QString &path : listing.stale) {
        if (removeEntry(path))
            removed->append(path);
    }
    if (depth == 0)
        return;
    for (const QString &child : listing.subfolders)
        sweepTree(child, depth - 1, removed);
}

} // namespace

QString VHLeftoverSweeper::recoverMissing(const QString &package, Copies copies)
{
    const QFileInfo info(QDir::cleanPath(package));
    if (info.exists() || info.isSymLink())
        return {};
    const QString name = QRegularExpression::escape(info.fileName());
    const QString kinds = copies == Copies::Replaced ? QStringLiteral("replaced")
                                                     : QStringLiteral("replaced|restoring|incoming");
    // Copies of older versions carry no maker tag; they are whole all the same.
    const QRegularExpression pattern(QStringLiteral("^\\.%1\\.(%2)-[0-9A-Fa-f-]{36}"
                                                    "(\\.p[0-9]+s[0-9]+)?$")
                                         .arg(name, kinds));
    QString best;
    int bestRank = -1;
    qint64 bestTime = 0;
    for (const QString &path : entries(info.absolutePath(), [&](const QString &n) { return pattern.match(n).hasMatch(); })) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        if (!QFileInfo::exists(VHPackagePaths::configFile(path)))
            continue;
        // The package as it was before the interrupted step wins; among equals the newest.
        const int rank = pattern.match(QFileInfo(path).fileName()).captured(1) == u"replaced" ? 1 : 0;
        const qint64 time = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
        if (rank > bestRank || (rank == bestRank && time > bestTime)) {
            best = path;
            bestRank = rank;
            bestTime = time;
        }
    }
    if (best.isEmpty())
        return {};
    VHError error;
    if (!VHTreeCopy::renameNoReplace(best, info.absoluteFilePath(), &error)) {
        qCWarning(vhStoreLog).noquote() << "recovery: cannot put back" << best << error.toString();
        return {};
    }
    qCWarning(vhStoreLog).noquote() << "recovery: the database was missing; put back" << best;
    return best;
}

namespace {

void logRemoved(const QStringList &removed)
{
    for (const QString &path : removed)
        qCInfo(vhStoreLog).noquote() << "sweep: removed the leftover" << path;
}

// Inside: package/default/F/I/ is the deepest level Kelva writes.
QStringList sweepInside(const QString &package)
{
    QStringList removed;
    const QFileInfo info(QDir::cleanPath(package));
    if (info.isDir() && !info.isSymLink())
        sweepTree(info.absoluteFilePath(), 3, &removed);
    return removed;
}

QStringList sweepBeside(const QString &package, const QStringList &folders)
{
    QStringList removed;
    const QFileInfo info(QDir::cleanPath(package));
    // Hidden siblings of the package, and the partial copies a tree copy builds
    // beside one of them (".." + the sibling's name).
    const QString prefix = u'.' + info.fileName() + u'.';
    const QString partialPrefix = u'.' + prefix;
    const auto ours = [&](const QString &n) {
        return (n.startsWith(prefix) || n.startsWith(partialPrefix)) && isHiddenStale(n);
    };
    for (const QString &path : entries(info.absolutePath(), ours)) {
        if (removeEntry(path))
            removed.append(path);
    }
    for (const QString &folder : folders) {
        if (folder.isEmpty() || QFileInfo(folder).isSymLink())
            continue;
        for (const QString &path : entries(folder, isStale)) {
            if (removeEntry(path))
                removed.append(path);
        }
    }
    return removed;
}

} // namespace

QStringList VHLeftoverSweeper::sweep(const QString &package, const QStringList &folders)
{
    QStringList removed = sweepInside(package);
    removed.append(sweepBeside(package, folders));
    logRemoved(removed);
    return removed;
}

QStringList VHLeftoverSweeper::sweepHidden(const QString &folder)
{
    QStringList removed;
    if (folder.isEmpty() || QFileInfo(folder).isSymLink())
        return removed;
    for (const QString &path : entries(folder, isHiddenStale)) {
        if (removeEntry(path))
            removed.append(path);
    }
    logRemoved(removed);
    return removed;
}

void VHLeftoverSweeper::atStart(VHPackageLock &lock, const QString &package, const QStringList &folders,
                                int timeoutMs)
{
    static QMutex mutex;
    static QSet<QString> done;
    {
        QMutexLocker locker(&mutex);
        if (done.contains(package))
            return;
        done.insert(package);
    }
    {
        VHPackageLocker held(lock, VHPackageLock::Exclusive, timeoutMs, nullptr);
        if (!held.isLocked()) {
            qCWarning(vhStoreLog).noquote() << "sweep: the database is busy; leftovers stay until the next start";
            return;
        }
        recoverMissing(package);
        logRemoved(sweepBeside(package, folders));
    }
    // Inside, the sweep lists every folder of the package: a large one must not
    // hold up the unlock. It needs no lock: what it removes was made by a
    // program that is gone, which no one finishes or renames.
    vhStorePool().start([package] { logRemoved(sweepInside(package)); });
}
