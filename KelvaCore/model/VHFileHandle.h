#pragma once

#include "VHError.h"

#include <QtGlobal>

// Reads from an already open POSIX file descriptor. The handle does not close the
// descriptor by itself: its owner calls close(). Used by one thread at a time.
class VHFileHandle final
{
public:
    explicit VHFileHandle(int fileHandle) : m_fileHandle(fileHandle) {}
    Q_DISABLE_COPY_MOVE(VHFileHandle)

    int fileHandle() const { return m_fileHandle; }

    // One read of up to `length` bytes (retried only when a signal interrupts it):
    // the count read, 0 at end of file, or -1 with a POSIX error "Read error".
    // Callers loop for more.
    [[nodiscard]] qint64 read(char *buffer, qint64 length, VHError *error = nullptr);

    // Closes the descriptor; a second close does nothing.
    void close();
    bool isClosed() const { return m_fileHandle < 0; }

private:
    int m_fileHandle = -1;
};
