#include "VHFileHandle.h"

#include <QCoreApplication>

#include <cerrno>
#include <climits>
#include <unistd.h>

qint64 VHFileHandle::read(char *buffer, qint64 length, VHError *error)
{
    const size_t count = length <= 0 ? 0 : static_cast<size_t>(qMin<qint64>(length, SSIZE_MAX));
    ssize_t result;
    do {
        result = ::read(m_fileHandle, buffer, count);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        vhSetError(error, VHError::posix(errno, QCoreApplication::translate("VHFileHandle", "Read error")));
        return -1;
    }
    return result;
}

void VHFileHandle::close()
{
    if (m_fileHandle < 0)
        return;
    // The descriptor is gone after close() even when it reports EINTR on Linux,
    // so it is never closed again (that could close a descriptor reused meanwhile).
    ::close(m_fileHandle);
    m_fileHandle = -1;
}
