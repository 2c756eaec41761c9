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

VHPackageLock::VHPackageLock(const QString &package)
    : m_package(package)
    , m_lockFile(lockFilePath(package))
    , m_queueFile(m_lockFile.isEmpty() ? QString() : m_lockFile.chopped(5) + QStringLiteral(".queue"))
{
}

VHPackageLock::~VHPackageLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_queueFd >= 0)
        ::close(m_queueFd);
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
        // flock cannot turn a shared lock into an exclusive one in one step: it
        // lets go first, so another program could write between the read and this
        // write, and a conversion that has to wait loses the read lock outright.
        // A writer takes the lock exclusive from the start.
        if (mode == Exclusive && m_mode == Shared) {
            vhSetError(error, VHError::posix(EDEADLK, QStringLiteral("A read of the database cannot become a write")));
            return false;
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

namespace {

// Opens (making it if need be) one of the package's lock files.
bool openLockFile(int *fd, const QString &path, VHError *error)
{
    if (*fd >= 0)
        return true;
    if (path.isEmpty()) {
        vhSetError(error, VHError::posix(ENOENT, QStringLiteral("No runtime folder for the lock file")));
        return false;
    }
    *fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (*fd < 0) {
        const int err = errno;
        vhSetError(error, VHError::posix(err, QString::fromLocal8Bit(std::strerror(err))));
        return false;
    }
    return true;
}

// Polled rather than blocking, so that a program that never lets go cannot
// hold this one forever.
bool pollFlock(int fd, int operation, const QDeadlineTimer &deadline, VHError *error)
{
    int pauseMs = 1;
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0)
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

} // namespace

bool VHPackageLock::acquireFile(Mode mode, int timeoutMs, VHError *error)
{
    if (!openLockFile(&m_fd, m_lockFile, error) || !openLockFile(&m_queueFd, m_queueFile, error))
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    // Everyone passes the queue file on the way in: a writer holds it while it
    // waits, so readers that come after it wait behind it instead of passing it
    // one after another and keeping it out until its time runs out.
    if (!pollFlock(m_queueFd, mode == Exclusive ? LOCK_EX : LOCK_SH, deadline, error))
        return false;
    const bool locked = pollFlock(m_fd, mode == Exclusive ? LOCK_EX : LOCK_SH, deadline, error);
    ::flock(m_queueFd, LOCK_UN);
    return locked;
}
