/*
 * Replaces a file's content by filling a temp file and renaming it over the target. Each step runs
 * only if the one before succeeded, and the first failure's errno is carried to a single clean-up.
 */
#include "VHAtomicFile.h"

#include "VHLeftovers.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void fail(QString *error, int *errorCode, int err)
{
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(err));
    if (errorCode)
        *errorCode = err;
}

bool writeAll(int fd, const char *data, qint64 size)
{
    // write() may take only part of the data, so the loop continues where it stopped; after EINTR
    // the same range is tried again.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

bool VHAtomicFile::write(const QString &path, const QByteArray &data, QString *error,
                         int *errorCode, unsigned mode)
{
    const QFileInfo target(path);
    QByteArray temp = VHLeftovers::tempFilePattern(path);

    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        fail(error, errorCode, errno);
        return false;
    }
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, data.constData(), data.size())
              && ::fsync(fd) == 0;
    // Saved at once, because the close() and unlink() that follow may change errno.
    int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temp.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.constData());
        fail(error, errorCode, err);
        return false;
    }
    // The result is not passed on: by now the new content already stands under its final name.
    syncFolder(target.absolutePath());
    return true;
}

bool VHAtomicFile::syncFolder(const QString &folderPath)
{
    const int fd = ::open(QFile::encodeName(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
