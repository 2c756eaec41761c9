/*
 * Takes a file's signature from a single stat call, by path or by open folder, and compares two of
 * them.
 */
#include "VHFileSignature.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

VHFileSignature fromStat(const struct stat &st)
{
    VHFileSignature signature;
    signature.device = static_cast<quint64>(st.st_dev);
    signature.inode = static_cast<quint64>(st.st_ino);
    signature.directory = S_ISDIR(st.st_mode);
    signature.size = static_cast<qint64>(st.st_size);
    // Seconds and nanoseconds become one number: 5 s and 20 ns give 5000000020.
    signature.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    signature.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return signature;
}

} // namespace

std::optional<VHFileSignature> VHFileSignature::of(const QString &path)
{
    struct stat st {};
    // Any failure of the call gives none, not only a missing file, so none does not prove absence.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return fromStat(st);
}

std::optional<VHFileSignature> VHFileSignature::at(int folderFd, const char *name)
{
    struct stat st {};
    if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return fromStat(st);
}

bool VHFileSignature::operator==(const VHFileSignature &other) const
{
    if (directory != other.directory || device != other.device || inode != other.inode)
        return false;
    if (directory)
        return true;
    // Changed times catch an in-place rewrite that keeps the inode and size, even if the
    // modification time was set back.
    return size == other.size && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}
