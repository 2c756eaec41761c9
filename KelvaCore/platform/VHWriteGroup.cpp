#include "VHWriteGroup.h"

#include "VHAtomicFile.h"
#include "VHLeftovers.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const char *data, qint64 size)
{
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

// Up to this many files are synced one by one; more with one syncfs().
constexpr qsizetype fewFiles = 4;

VHWriteGroup::~VHWriteGroup()
{
    for (const Entry &entry : std::as_const(m_entries)) {
        if (!entry.temp.isEmpty())
            ::unlink(entry.temp.constData());
    }
    for (const int fd : std::as_const(m_fileSystems))
        ::close(fd);
}

void VHWriteGroup::drop(Entry &entry, int err)
{
    if (!entry.temp.isEmpty())
        ::unlink(entry.temp.constData());
    entry.temp.clear();
    entry.error = err;
}

qsizetype VHWriteGroup::stage(const QString &path, const QByteArray &data, int *errorCode)
{
    const QString folder = QFileInfo(path).absolutePath();
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) {
        *errorCode = errno;
        return -1;
    }
    const quint64 device = st.st_dev;
    if (!m_fileSystems.contains(device)) {
        // Opened before anything is written there: syncfs() on it reports every
        // writeback error from now on.
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            *errorCode = errno;
            return -1;
        }
        m_fileSystems.insert(device, fd);
    }
    QByteArray temp = VHLeftovers::tempFilePattern(path);
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        *errorCode = errno;
        return -1;
    }
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, data.constData(), data.size());
    int err = ok ? 0 : errno;
    // A file that will be synced on its own has its writeback started now, so
    // that by the time syncData() asks most of it is done. Past a few files the
    // group ends with one syncfs(), which writes them all back in one batch:
    // starting each file's writeback here would only cost a submission per file
    // (half the time of syncing 10k files, measured with bench/sync_strategies.py).
    if (ok && m_entries.size() < fewFiles)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.constData());
        *errorCode = err;
        return -1;
    }
    m_entries.append({QFileInfo(path).absoluteFilePath(), temp, 0, false, device});
    return m_entries.size() - 1;
}

void VHWriteGroup::syncData()
{
    qsizetype pending = 0;
    for (const Entry &entry : std::as_const(m_entries))
        pending += entry.temp.isEmpty() || entry.synced ? 0 : 1;
    if (pending == 0)
        return;
    if (pending > fewFiles) {
        for (auto it = m_fileSystems.cbegin(); it != m_fileSystems.cend(); ++it) {
            const int err = ::syncfs(it.value()) == 0 ? 0 : errno;
            for (Entry &entry : m_entries) {
                if (entry.device != it.key() || entry.temp.isEmpty() || entry.synced)
                    continue;
                // A failed writeback cannot be pinned on one file: none of them counts.
                if (err == 0)
                    entry.synced = true;
                else
                    drop(entry, err);
            }
        }
        return;
    }
    for (Entry &entry : m_entries) {
        if (entry.temp.isEmpty() || entry.synced)
            continue;
        // fsync on a descriptor opened for reading flushes the file's data all the same.
        const int fd = ::open(entry.temp.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            drop(entry, errno);
            continue;
        }
        const bool synced = ::fdatasync(fd) == 0;
        const int err = errno;
        ::close(fd);
        if (synced)
            entry.synced = true;
        else
            drop(entry, err);
    }
}

bool VHWriteGroup::rename(qsizetype index, int *errorCode)
{
    Entry &entry = m_entries[index];
    if (entry.temp.isEmpty() || !entry.synced) {
        *errorCode = entry.error ? entry.error : EINVAL;
        return false;
    }
    if (::rename(entry.temp.constData(), QFile::encodeName(entry.target).constData()) != 0) {
        *errorCode = errno;
        drop(entry, *errorCode);
        return false;
    }
    entry.temp.clear();
    m_folders.insert(QFileInfo(entry.target).absolutePath());
    return true;
}

bool VHWriteGroup::syncFolders(int *errorCode)
{
    bool ok = true;
    for (const QString &folder : std::as_const(m_folders)) {
        if (!VHAtomicFile::syncFolder(folder) && ok) {
            ok = false;
            *errorCode = errno ? errno : EIO;
        }
    }
    m_folders.clear();
    return ok;
}
