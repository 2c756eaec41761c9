/*
 * Copies, moves and deletes whole folder trees with POSIX calls, so that a target name appears
 * only by a rename. A copy runs through copyTree, which recurses over folders and hands regular
 * files to copyFile; both report a failure as an errno, which copy turns into a VHError. Copy and
 * remove both end or begin with renameNoReplace, the one place where a tree changes its name. The
 * order in copy matters: build under the hidden name, sync, then rename.
 */
#include "VHTreeCopy.h"

#include "VHAtomicFile.h"
#include "VHFaultPoint.h"
#include "VHLeftovers.h"
#include "VHStoreLog.h"
#include "VHUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

VHError copyError(int err, const QString &path)
{
    return VHError::posix(err, QCoreApplication::translate("VHTreeCopy", "Cannot copy %1").arg(path));
}

// Closes its descriptor on every way out, early error returns included; -1 stands for nothing
// opened.
struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Stops at the first error and may leave a partly written target; copy() removes the whole partial
// tree then.
bool copyFile(const QByteArray &from, const QByteArray &to, mode_t mode, int *err)
{
    Fd in, out;
    // If the entry became a symbolic link after copyTree looked at it, O_NOFOLLOW makes the open
    // fail instead of copying what the link points to.
    in.fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in.fd < 0) {
        *err = errno;
        return false;
    }
    // O_EXCL refuses a name that already exists. The mask drops the file type bits: 0100644
    // becomes 0644, which the umask may narrow further.
    out.fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (out.fd < 0) {
        *err = errno;
        return false;
    }
    constexpr size_t bufferSize = 1 << 17;
    const auto buffer = std::make_unique<char[]>(bufferSize);
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer.get(), bufferSize);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *err = errno;
            return false;
        }
        if (n == 0)
            return true;
        // A write may take fewer bytes than asked: of 131072 bytes, 100000 may go out first, and
        // the next round then writes the remaining 31072.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.fd, buffer.get() + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                *err = errno;
                return false;
            }
            done += w;
        }
    }
}

// Sets err and where only when it returns false. What was made until then stays for copy() to
// remove.
bool copyTree(const QByteArray &from, const QByteArray &to, int *err, QByteArray *where)
{
    struct stat status = {};
    if (::lstat(from.constData(), &status) != 0) {
        *err = errno;
        *where = from;
        return false;
    }
    // The owner's bits are added so that entries can be created inside the copy even when the
    // source folder is read-only: 0555 becomes 0755.
    if (::mkdir(to.constData(), (status.st_mode & 07777) | 0700) != 0) {
        *err = errno;
        *where = to;
        return false;
    }
    DIR *dir = ::opendir(from.constData());
    if (!dir) {
        *err = errno;
        *where = from;
        return false;
    }
    bool ok = true;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart,
        // so it must be cleared before each call.
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) {
                *err = errno;
                *where = from;
                ok = false;
            }
            break;
        }
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray source = from + '/' + name;
        const QByteArray target = to + '/' + name;
        struct stat child = {};
        // lstat describes a link itself, so a link to a folder is recreated as a link and never
        // descended into.
        if (::lstat(source.constData(), &child) != 0) {
            if (errno == ENOENT)
                continue; // vanished while listed
            *err = errno;
            *where = source;
            ok = false;
            break;
        }
        if (S_ISDIR(child.st_mode)) {
            ok = copyTree(source, target, err, where);
        } else if (S_ISREG(child.st_mode)) {
            ok = copyFile(source, target, child.st_mode, err);
            if (!ok)
                *where = source;
        } else if (S_ISLNK(child.st_mode)) {
            char link[4096];
            // readlink adds no terminator, so the length it returns bounds the text; a failure's
            // -1 is tested before that length is used.
            const ssize_t length = ::readlink(source.constData(), link, sizeof link - 1);
            ok = length >= 0 && ::symlink(QByteArray(link, length).constData(), target.constData()) == 0;
            if (!ok) {
                *err = errno;
                *where = source;
            }
        }
        // Sockets, FIFOs and devices are no part of a package: left out.
        if (!ok)
            break;
    }
    ::closedir(dir);
    return ok;
}

} // namespace

bool VHTreeCopy::copy(const QString &from, const QString &to, VHError *error)
{
    // Built under a name of its own and renamed at the end: whatever lies at
    // `to` is a whole copy, which is what start-up recovery relies on.
    const QString building = hiddenSibling(to, QStringLiteral("partial"));
    int err = 0;
    QByteArray where;
    if (!copyTree(QFile::encodeName(from), QFile::encodeName(building), &err, &where)) {
        vhSetError(error, copyError(err, QFile::decodeName(where)));
        if (QFileInfo(building).isDir() && !QDir(building).removeRecursively())
            qCWarning(vhStoreLog).noquote() << "copy: cannot remove the partial copy" << building;
        return false;
    }
    // One sync of the filesystem makes every copied file durable at once, far
    // cheaper than a sync per file for packages of many small files.
    Fd fd;
    fd.fd = ::open(QFile::encodeName(building).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // syncfs needs just some descriptor on the filesystem, here the new folder's. It comes before
    // the rename, or a crash could leave the final name on files whose data never reached the
    // disk.
    if (fd.fd < 0 || ::syncfs(fd.fd) != 0) {
        vhSetError(error, copyError(errno, to));
        QDir(building).removeRecursively();
        return false;
    }
    VHFaultPoint::hit("copy.beforeRename");
    if (!renameNoReplace(building, to, error)) {
        QDir(building).removeRecursively();
        return false;
    }
    return true;
}

bool VHTreeCopy::renameNoReplace(const QString &from, const QString &to, VHError *error)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    int result = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // Filesystems without the flag: check, then rename (the coordination
        // lock keeps the other program out meanwhile).
        struct stat status = {};
        // Setting errno by hand while result is still nonzero sends a taken name through the same
        // error branch as a failed rename. A dangling link counts as taken too.
        if (::lstat(target.constData(), &status) == 0)
            errno = EEXIST;
        else
            result = ::rename(source.constData(), target.constData());
    }
    if (result != 0) {
        vhSetError(error, VHError::posix(errno, QCoreApplication::translate("VHTreeCopy", "Cannot move %1 to %2")
                                                    .arg(from, to)));
        return false;
    }
    // A rename changes the parent folders, so both are synced, but just once when they are the
    // same: moving /a/x to /a/y needs only /a.
    VHAtomicFile::syncFolder(QFileInfo(to).absolutePath());
    if (QFileInfo(from).absolutePath() != QFileInfo(to).absolutePath())
        VHAtomicFile::syncFolder(QFileInfo(from).absolutePath());
    return true;
}

bool VHTreeCopy::remove(const QString &path, VHError *error)
{
    const QString hidden = hiddenSibling(path, QStringLiteral("removed"));
    if (!renameNoReplace(path, hidden, error))
        return false;
    // Once renamed, the tree is gone from its own name, so files that resist deletion are logged
    // and the removal still succeeds.
    if (!QDir(hidden).removeRecursively())
        qCWarning(vhStoreLog).noquote() << "remove: some files stay in" << hidden;
    return true;
}

QString VHTreeCopy::hiddenSibling(const QString &path, const QString &what)
{
    return VHLeftovers::hiddenSibling(path, what);
}

bool VHTreeCopy::isSameOrInside(const QString &inner, const QString &outer)
{
    const auto canonical = [](const QString &path) {
        // The deepest part that exists is resolved; the rest is appended.
        QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        QString rest;
        // With /data a link to /mnt and only /data/pkg existing, /data/pkg/new/x gives up /x, then
        // /new, and ends as /mnt/pkg/new/x. The root is its own parent, so the loop has to stop
        // there.
        while (!QFileInfo::exists(existing) && existing != u"/") {
            const QFileInfo info(existing);
            rest = u'/' + info.fileName() + rest;
            existing = info.absolutePath();
        }
        const QString resolved = QFileInfo(existing).canonicalFilePath();
        return QDir::cleanPath((resolved.isEmpty() ? existing : resolved) + rest);
    };
    const QString a = canonical(inner);
    const QString b = canonical(outer);
    // The added slash keeps /a/pkg2 from passing as inside /a/pkg. The root already ends in one,
    // and a second would match nothing.
    return a == b || a.startsWith(b == u"/" ? b : b + u'/');
}
