/*
 * Holds an exclusive, non-blocking flock on a file whose path is fixed at construction. tryLock()
 * stores the descriptor in m_fd only after flock() succeeded, so m_fd >= 0 means "locked", and
 * unlock() and the destructor rely on that. Unlocking leaves the file in place, since removing it
 * could let two processes lock different files of the same name.
 */
#include "VHSingleInstanceLock.h"

#include "VHPrivateFolder.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

VHSingleInstanceLock::VHSingleInstanceLock(const QString &name)
    : m_path(lockFilePath(name))
{
}

VHSingleInstanceLock::~VHSingleInstanceLock()
{
    unlock();
}

QString VHSingleInstanceLock::lockFilePath(const QString &name)
{
    const QString folder = VHPrivateFolder::runtimeFolder(QStringLiteral("kelva"));
    return folder.isEmpty() ? QString() : folder + u'/' + name + QStringLiteral(".lock");
}

bool VHSingleInstanceLock::tryLock(bool *heldElsewhere, QString *error)
{
    if (heldElsewhere)
        *heldElsewhere = false;
    // A repeated call must stop here: opening the file again gives a second open file, whose flock
    // would conflict with our own.
    if (m_fd >= 0)
        return true;
    if (m_path.isEmpty()) {
        if (error)
            *error = QStringLiteral("No private runtime folder for the lock file");
        return false;
    }
    // O_NOFOLLOW: the folder is private, but a planted symlink is refused all the same.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("Cannot open %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Saved before close(), which may change errno.
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) {
            if (heldElsewhere)
                *heldElsewhere = true;
            if (error)
                *error = QStringLiteral("Another process holds %1").arg(m_path);
        } else if (error) {
            *error = QStringLiteral("Cannot lock %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(code)));
        }
        return false;
    }
    m_fd = fd;
    return true;
}

void VHSingleInstanceLock::unlock()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}
