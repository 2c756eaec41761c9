#include "VHPackageLock.h"

#include "VHPrivateFolder.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString canonicalPackagePath(const QString &package)
{
    // The parent folder is resolved, the package's own name kept: the path is the
    // same before the package exists and after.
    const QFileInfo info(QDir::cleanPath(package));
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (parent.isEmpty() ? info.absolutePath() : parent) + u'/' + info.fileName();
}

} // namespace

VHPackageLock::VHPackageLock(const QString &package) : m_package(package), m_lockFile(lockFilePath(package)) {}

VHPackageLock::~VHPackageLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString VHPackageLock::lockFilePath(const QString &package)
{
    const QString folder = VHPrivateFolder::runtimeFolder(QStringLiteral("kelva"));
    if (folder.isEmpty())
        return {};
    const QByteArray hash =
        QCryptographicHash::hash(canonicalPackagePath(package).toUtf8(), QCryptographicHash::Sha1).toHex();
    return folder + u'/' + QString::fromLatin1(hash) + QStringLiteral(".lock");
}

bool VHPackageLock::lock(Mode mode, int timeoutMs, VHError *error)
{
    std::unique_lock guard(m_mutex);
    const auto self = std::this_thread::get_id();
    if (m_depth > 0 && m_owner == self) {
        if (mode == Exclusive && m_mode == Shared) {
            if (!acquireFile(Exclusive, timeoutMs, error))
                return false;
            m_mode = Exclusive;
        }
        ++m_depth;
        return true;
    }
    if (!m_released.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return m_depth == 0; })) {
        vhSetError(error, VHError::posix(ETIMEDOUT, QStringLiteral("The database is busy")));
        return false;
    }
    if (!acquireFile(mode, timeoutMs, error))
        return false;
    m_owner = self;
    m_mode = mode;
    m_depth = 1;
    return true;
}

void VHPackageLock::unlock()
{
    std::unique_lock guard(m_mutex);
    if (m_depth == 0 || m_owner != std::this_thread::get_id())
        return;
    if (--m_depth > 0)
        return;
    ::flock(m_fd, LOCK_UN);
    m_owner = {};
    guard.unlock();
    m_released.notify_all();
}

bool VHPackageLock::acquireFile(Mode mode, int timeoutMs, VHError *error)
{
    if (m_fd < 0) {
        if (m_lockFile.isEmpty()) {
            vhSetError(error, VHError::posix(ENOENT, QStringLiteral("No runtime folder for the lock file")));
            return false;
        }
        m_fd = ::open(QFile::encodeName(m_lockFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) {
            const int err = errno;
            vhSetError(error, VHError::posix(err, QString::fromLocal8Bit(std::strerror(err))));
            return false;
        }
    }
    // Polled rather than blocking, so that a program that never lets go cannot
    // hold this one forever.
    const QDeadlineTimer deadline(timeoutMs);
    int pauseMs = 1;
    for (;;) {
        if (::flock(m_fd, (mode == Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
            return true;
        const int err = errno;
        if (err != EWOULDBLOCK && err != EINTR) {
            vhSetError(error, VHError::posix(err, QString::fromLocal8Bit(std::strerror(err))));
            return false;
        }
        if (deadline.hasExpired()) {
            vhSetError(error, VHError::posix(ETIMEDOUT, QStringLiteral("The database is busy")));
            return false;
        }
        QThread::msleep(static_cast<unsigned long>(pauseMs));
        pauseMs = qMin(pauseMs * 2, 20);
    }
}
