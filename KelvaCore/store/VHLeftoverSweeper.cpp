#include "VHLeftoverSweeper.h"

#include "VHLeftovers.h"
#include "VHPackageLock.h"
#include "VHPackagePaths.h"
#include "VHStoreLog.h"
#include "VHTreeCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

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

void sweepTree(const QString &folder, int depth, QStringList *removed)
{
    for (const QString &path : entries(folder, isHiddenStale)) {
        if (removeEntry(path))
            removed->append(path);
    }
    if (depth == 0)
        return;
    // Only real folders of the package are entered: never a link, never a hidden one.
    const QStringList children = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &child : children)
        sweepTree(folder + u'/' + child, depth - 1, removed);
}

} // namespace

QString VHLeftoverSweeper::recoverMissing(const QString &package)
{
    const QFileInfo info(QDir::cleanPath(package));
    if (info.exists() || info.isSymLink())
        return {};
    const QString name = QRegularExpression::escape(info.fileName());
    // Copies of older versions carry no maker tag; they are whole all the same.
    const QRegularExpression pattern(QStringLiteral("^\\.%1\\.(replaced|restoring|incoming)-[0-9A-Fa-f-]{36}"
                                                    "(\\.p[0-9]+s[0-9]+)?$")
                                         .arg(name));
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

QStringList VHLeftoverSweeper::sweep(const QString &package, const QStringList &folders)
{
    QStringList removed;
    const QFileInfo info(QDir::cleanPath(package));
    // Inside: package/default/F/I/ is the deepest level Kelva writes.
    if (info.isDir() && !info.isSymLink())
        sweepTree(info.absoluteFilePath(), 3, &removed);
    const QString prefix = u'.' + info.fileName() + u'.';
    for (const QString &path :
         entries(info.absolutePath(), [&](const QString &n) { return n.startsWith(prefix) && isHiddenStale(n); })) {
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
    for (const QString &path : std::as_const(removed))
        qCInfo(vhStoreLog).noquote() << "sweep: removed the leftover" << path;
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
    VHPackageLocker held(lock, VHPackageLock::Exclusive, timeoutMs, nullptr);
    if (!held.isLocked()) {
        qCWarning(vhStoreLog).noquote() << "sweep: the database is busy; leftovers stay until the next start";
        return;
    }
    recoverMissing(package);
    sweep(package, folders);
}
