#include "VHPrivateFolder.h"

#include <QFile>
#include <QMutex>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool refuse(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool VHPrivateFolder::ensure(const QString &path, QString *error)
{
    if (path.isEmpty())
        return refuse(error, QStringLiteral("No folder given"));
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        if (errno != ENOENT)
            return refuse(error, QString::fromLocal8Bit(std::strerror(errno)));
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return refuse(error, QString::fromLocal8Bit(std::strerror(errno)));
        if (::lstat(native.constData(), &st) != 0)
            return refuse(error, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
        return refuse(error, QStringLiteral("%1 is not a folder").arg(path));
    if (st.st_uid != ::geteuid())
        return refuse(error, QStringLiteral("%1 belongs to another user").arg(path));
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return refuse(error, QString::fromLocal8Bit(std::strerror(errno)));
    return true;
}

QString VHPrivateFolder::runtimeRoot()
{
    static QMutex mutex;
    static QString root;
    static std::unique_ptr<QTemporaryDir> fallback;
    QMutexLocker locker(&mutex);
    if (!root.isEmpty())
        return root;
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && ensure(xdg))
        root = xdg;
    else {
        // QTemporaryDir creates its folder 0700 under a name nobody can guess.
        fallback = std::make_unique<QTemporaryDir>();
        root = fallback->isValid() ? fallback->path() : QString();
    }
    return root;
}

QString VHPrivateFolder::runtimeFolder(const QString &name)
{
    const QString root = runtimeRoot();
    if (root.isEmpty())
        return {};
    const QString path = root + u'/' + name;
    return ensure(path) ? path : QString();
}

QString VHPrivateFolder::scratchFolder()
{
    return runtimeFolder(QStringLiteral("com.varnhollow.kelva"));
}
