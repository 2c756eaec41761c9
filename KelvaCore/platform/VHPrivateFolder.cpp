/*
 * Finds or creates folders closed to other users and builds the program's runtime paths on them.
 * runtimeFolder takes its root from runtimeRoot, which lets resolveRoot choose between the XDG
 * folder and the fallback and keeps the result behind a mutex. ensure and isPrivate both end in
 * checkStat, so a folder just made has to pass the same test as one found. Failures come back as
 * false or an empty string, with the reason in an optional out parameter or the log.
 */
#include "VHPrivateFolder.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The constant false lets a failed check store its reason and leave in one statement.
bool refuse(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Expects the result of lstat: stat would describe a symlink's target and the link would go
// unnoticed. Mode 0750 masked with 077 leaves 050 and is refused, while 0700 leaves 0 and passes.
bool checkStat(const QString &path, const struct stat &st, QString *error)
{
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
        return refuse(error, QStringLiteral("%1 is not a folder").arg(path));
    if (st.st_uid != ::geteuid())
        return refuse(error, QStringLiteral("%1 belongs to another user").arg(path));
    if ((st.st_mode & 077) != 0)
        return refuse(error, QStringLiteral("%1 is open to other users (mode %2)")
                                 .arg(path, QString::number(st.st_mode & 07777, 8)));
    return true;
}

} // namespace

bool VHPrivateFolder::isPrivate(const QString &path, QString *error)
{
    if (path.isEmpty())
        return refuse(error, QStringLiteral("No folder given"));
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return refuse(error, QStringLiteral("%1: %2").arg(path, systemError(errno)));
    return checkStat(path, st, error);
}

bool VHPrivateFolder::ensure(const QString &path, QString *error)
{
    if (path.isEmpty())
        return refuse(error, QStringLiteral("No folder given"));
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        // Only a missing entry leads on to mkdir. Any other error, such as a parent that may not
        // be searched, ends here.
        if (errno != ENOENT)
            return refuse(error, QStringLiteral("%1: %2").arg(path, systemError(errno)));
        if (::mkdir(native.constData(), 0700) == 0) {
            // Ours from this instant: a umask that took the owner's own bits away
            // is undone, nothing else is ever chmodded.
            if (::chmod(native.constData(), 0700) != 0)
                return refuse(error, QStringLiteral("%1: %2").arg(path, systemError(errno)));
        } else if (errno != EEXIST) {
            // EEXIST is let through: another process, perhaps the other program starting up, made
            // the entry after the lstat above, and the checks below judge it.
            return refuse(error, QStringLiteral("%1: %2").arg(path, systemError(errno)));
        }
        // The first lstat failed, so st describes nothing yet.
        if (::lstat(native.constData(), &st) != 0)
            return refuse(error, QStringLiteral("%1: %2").arg(path, systemError(errno)));
    }
    return checkStat(path, st, error);
}

QString VHPrivateFolder::fallbackRoot()
{
    // A short name: socket paths inside it must stay within the 108 bytes of
    // sockaddr_un however long the home folder's path is.
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    // Eight hex digits, the first 32 bits of the hash, keep the length fixed whatever the host is
    // called.
    const QByteArray tag = QCryptographicHash::hash(host, QCryptographicHash::Sha1).toHex().left(8);
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/kelva-rt-")
           + QString::fromLatin1(tag);
}

QString VHPrivateFolder::resolveRoot(const QString &xdgRuntimeDir, const QString &fallback, QString *why)
{
    QString xdgProblem;
    if (xdgRuntimeDir.isEmpty())
        xdgProblem = QStringLiteral("XDG_RUNTIME_DIR is not set");
    else if (isPrivate(xdgRuntimeDir, &xdgProblem))
        return xdgRuntimeDir;
    if (fallback.isEmpty()) {
        refuse(why, xdgProblem);
        return {};
    }
    // The cache folder itself is an ordinary folder of the user's; only the
    // runtime folder inside it has to be private.
    QDir().mkpath(QFileInfo(fallback).absolutePath());
    // mkpath's result needs no look: if the parent is still missing, mkdir in ensure fails and the
    // reason lands here.
    QString fallbackProblem;
    if (ensure(fallback, &fallbackProblem))
        return fallback;
    refuse(why, xdgProblem + QStringLiteral("; ") + fallbackProblem);
    return {};
}

QString VHPrivateFolder::runtimeRoot()
{
    static QMutex mutex;
    static QString root;
    QMutexLocker locker(&mutex);
    // Only a success is kept. After a failure root stays empty and the next call tries again; once
    // set, later changes to the environment have no effect.
    if (root.isEmpty()) {
        QString why;
        const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
        root = resolveRoot(xdg, fallbackRoot(), &why);
        if (root.isEmpty()) {
            qWarning().noquote() << QStringLiteral("No private runtime folder: %1").arg(why);
        } else if (!xdg.isEmpty() && root != xdg) {
            // resolveRoot leaves why untouched when the fallback works, so the check is run again
            // to get the reason for the log.
            QString refused;
            (void)isPrivate(xdg, &refused);
            qWarning().noquote() << QStringLiteral("XDG_RUNTIME_DIR is not used (%1); the runtime folder is %2")
                                        .arg(refused, root);
        }
    }
    return root;
}

QString VHPrivateFolder::runtimeFolder(const QString &name)
{
    const QString root = runtimeRoot();
    if (root.isEmpty())
        return {};
    // Unlike the root, this folder is checked at each call, and made again if it was removed
    // meanwhile. ensure creates one level only, so name should be a single component.
    const QString path = root + u'/' + name;
    QString error;
    if (ensure(path, &error))
        return path;
    qWarning().noquote() << QStringLiteral("Private folder refused: %1").arg(error);
    return {};
}

QString VHPrivateFolder::scratchFolder()
{
    return runtimeFolder(QStringLiteral("com.varnhollow.kelva"));
}
