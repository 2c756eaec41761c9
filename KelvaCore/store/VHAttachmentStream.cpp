/*
 * Encrypts or decrypts one attachment body from a file to a new file, in fixed-size chunks. run
 * opens the source, writes to a partial file in the destination's folder, and passes both to
 * transform as read and write callbacks. The order after that matters: fsync, close, rename
 * without replacing, then sync of the folder, so a name appears only on finished content. Any
 * outcome other than Completed removes the partial file. The delegate is asked after each chunk
 * whether to go on, and once more when the item is done.
 */
#include "VHAttachmentStream.h"

#include "VHAtomicFile.h"
#include "VHCipherStream.h"
#include "VHFileHandle.h"
#include "VHStoreLog.h"
#include "VHStreamDelegate.h"
#include "VHLeftovers.h"
#include "VHUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

// Decrypted attachments and bodies alike are for this user only.
constexpr mode_t outputMode = 0600;
// How many numbered names a decryption tries before it gives up.
constexpr int maxNameCounter = 10000;
// How much output is written before its writeback is started.
constexpr off_t writebackBytes = 8 * 1024 * 1024;

VHError posixError(int err, const char *text)
{
    return VHError::posix(err, QCoreApplication::translate("VHAttachmentStream", text));
}

// A failure the system reported, in its own words ("No space left on device",
// "Read-only file system"), as the saving of a record says it: "Write error"
// alone does not tell a full disk from a locked folder.
VHError systemError(int err)
{
    return VHError::posix(err, QString::fromLocal8Bit(std::strerror(err)));
}

// Writes all of `length`, retrying short writes.
bool writeAll(const VHAttachmentStream::Writer &write, const char *data, qint64 length, VHError *error)
{
    while (length > 0) {
        const qint64 n = write(data, length, error);
        if (n < 0)
            return false;
        // A writer that takes nothing would keep this loop going forever, so zero counts as an I/O
        // error. A `length` of 0, when the cipher had nothing to give out yet, never enters the
        // loop and succeeds.
        if (n == 0) {
            vhSetError(error, posixError(EIO, "Write error"));
            return false;
        }
        data += n;
        length -= n;
    }
    return true;
}

// Gives the finished file its name without replacing anything there. EEXIST
// when the name is taken.
int placeNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two codes are taken to mean that the flag is not supported. Any other, EEXIST
    // included, is the final answer, and decryption relies on EEXIST to try the next name.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // Filesystems without the flag: a hard link fails on an existing name too.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

// Closes its descriptor on every way out of a scope; -1 means that there is none. Code that closes
// `fd` by hand must set it back to -1, or the number is closed twice and may by then belong to
// another file.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

// Each pass fills the input buffer, runs it through the cipher, writes the result and reports
// progress. The end is known only from a chunk that stays short: 300000 bytes go as 131072, 131072
// and 37856. An input of exactly 131072 bytes needs a second pass with nothing read, which only
// finishes the cipher and reports 0 bytes. The callbacks set `error` themselves when they return
// -1.
VHAttachmentStream::Outcome VHAttachmentStream::transform(Direction direction, QByteArrayView key, const Reader &read,
                                                          const Writer &write, const Progress &progress,
                                                          VHError *error)
{
    VHCipherStream cipher;
    if (!cipher.start(direction == Direction::Encrypt ? VHCipherStream::Operation::Encrypt
                                                      : VHCipherStream::Operation::Decrypt,
                      key, error))
        return Outcome::Failed;
    const auto input = std::make_unique<char[]>(chunkSize);
    const auto output = std::make_unique<char[]>(VHCipherStream::outputLength(chunkSize));
    for (;;) {
        qint64 filled = 0;
        while (filled < chunkSize) {
            const qint64 n = read(input.get() + filled, chunkSize - filled, error);
            if (n < 0)
                return Outcome::Failed;
            if (n == 0)
                break;
            filled += n;
        }
        qint64 produced = 0;
        if (filled > 0) {
            if (!cipher.update(QByteArrayView(input.get(), filled), output.get(), &produced, error)
                || !writeAll(write, output.get(), produced, error))
                return Outcome::Failed;
        }
        const bool last = filled < chunkSize;
        if (last) {
            // finish reuses the output buffer, which is free again because the result of update
            // has been written by now. It also runs for an empty input, where encryption still has
            // a padding block to write.
            if (!cipher.finish(output.get(), &produced, error) || !writeAll(write, output.get(), produced, error))
                return Outcome::Failed;
        }
        // Asked after the last chunk too: a false there gives Stopped although the final block is
        // written, and run then drops the output.
        if (progress && !progress(quint64(filled)))
            return Outcome::Stopped;
        if (last)
            return Outcome::Completed;
    }
}

QString VHAttachmentStream::numberedName(const QString &path, int counter)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at the very start or end does not begin an extension: ".profile" becomes ".profile 2"
    // and "notes." becomes "notes. 2".
    const bool hasExtension = dot > 0 && dot < name.size() - 1;
    const QString stem = hasExtension ? name.left(dot) : name;
    QString numbered = QStringLiteral("%1 %2").arg(stem).arg(counter);
    if (hasExtension)
        numbered += name.mid(dot);
    return info.path() + u'/' + numbered;
}

QString VHAttachmentStream::safeFileName(const QString &stored)
{
    // The system calls end a path at the first NUL, so such a name would open something other than
    // what it shows.
    if (stored.contains(QChar(0)))
        return {};
    QString name = stored;
    // Trailing slashes go first, or the part after the last slash would be empty: "a/b/" gives
    // "b". A name of slashes only ends up empty, which callers must treat as having no name.
    while (name.endsWith(u'/'))
        name.chop(1);
    // Without a slash lastIndexOf gives -1, so the cut starts at 0 and keeps the whole name.
    // "../x/photo.jpg" gives "photo.jpg".
    name = name.mid(name.lastIndexOf(u'/') + 1);
    if (name == u"." || name == u"..")
        return {};
    return name;
}

int VHAttachmentStream::openRegularFile(const QString &path, VHError *error)
{
    // O_NONBLOCK: opening a FIFO without a writer must not wait.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        vhSetError(error, systemError(errno));
        return -1;
    }
    // The check is made on the open descriptor, not on the path, so the file checked is the one
    // that is read. Zeroed, because a failed fstat leaves nothing to judge by and must come out as
    // EINVAL below.
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int err = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        vhSetError(error, posixError(err, "Not a regular file"));
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The caller owns the descriptor and must close it.
    return fd;
}

int VHAttachmentStream::placeNew(const QString &from, const QString &to)
{
    return placeNoReplace(QFile::encodeName(from), QFile::encodeName(to));
}

// The result says whether to stop, not whether the item succeeded: a failed item returns false if
// the delegate wants to go on, so failure has to be read from `error`. `written` is left untouched
// unless the outcome is Completed.
bool VHAttachmentStream::run(VHDatabase *database, const VHItemPtr &item, Direction direction, const QString &source,
                             const QString &destination, QByteArrayView key, VHStreamDelegate *delegate,
                             VHError *error, QString *written)
{
    VHError failure;
    Outcome outcome = Outcome::Failed;
    QString placed;
    Descriptor in;
    in.fd = openRegularFile(source, &failure);
    if (in.fd >= 0) {
        const QString folder = QFileInfo(destination).path();
        // Placed in the destination's own folder because a rename or hard link cannot cross
        // filesystems.
        const QString partial = folder + QStringLiteral("/.kelva-partial-") + VHUtils::generateUUID() + u'.'
                                + VHLeftovers::makerTag();
        const QByteArray partialName = QFile::encodeName(partial);
        Descriptor out;
        // The mode is given at creation, so the plain text is at no moment readable by other
        // users. O_EXCL and O_NOFOLLOW refuse a file or link already there under this name.
        out.fd = ::open(partialName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, outputMode);
        if (out.fd < 0) {
            failure = systemError(errno);
        } else {
            VHFileHandle reader(in.fd);
            const auto read = [&reader](char *buffer, qint64 length, VHError *e) {
                return reader.read(buffer, length, e);
            };
            // Writeback is started every few chunks, so that the disk works while
            // the cipher does and the closing fsync has little left to wait for.
            off_t flushedTo = 0;
            off_t writtenTo = 0;
            const auto write = [fd = out.fd, &flushedTo, &writtenTo](const char *buffer, qint64 length,
                                                                     VHError *e) -> qint64 {
                for (;;) {
                    const ssize_t n = ::write(fd, buffer, size_t(length));
                    if (n >= 0) {
                        writtenTo += n;
                        // This call only starts the writeback and promises nothing about the data
                        // being on disk, so the fsync below is still needed. With 128 KiB chunks
                        // it comes about every 64 chunks.
                        if (writtenTo - flushedTo >= writebackBytes) {
                            ::sync_file_range(fd, flushedTo, writtenTo - flushedTo, SYNC_FILE_RANGE_WRITE);
                            flushedTo = writtenTo;
                        }
                        return n;
                    }
                    if (errno != EINTR) {
                        vhSetError(e, systemError(errno));
                        return -1;
                    }
                }
            };
            const auto progress = [&](quint64 bytes) {
                return !delegate || delegate->progressOfItem(database, item, bytes);
            };
            outcome = transform(direction, key, read, write, progress, &failure);
            // Must come before the rename: otherwise a crash could leave the final name on
            // incomplete content.
            if (outcome == Outcome::Completed && ::fsync(out.fd) != 0) {
                failure = systemError(errno);
                outcome = Outcome::Failed;
            }
            ::close(out.fd);
            out.fd = -1;
            if (outcome == Outcome::Completed) {
                // Starts as EEXIST so that the loop for decryption makes its first try.
                int err = EEXIST;
                if (direction == Direction::Encrypt) {
                    err = placeNoReplace(partialName, QFile::encodeName(destination));
                    placed = destination;
                } else {
                    // The first try is the plain destination and numbers start at 2: with
                    // "photo.jpg" and "photo 2.jpg" taken, the third try places "photo 3.jpg". Any
                    // error but EEXIST ends the loop, as another name would not help. Trying the
                    // rename itself, rather than testing for existence first, leaves no gap in
                    // which another process could take the name.
                    for (int counter = 1; err == EEXIST && counter <= maxNameCounter; ++counter) {
                        placed = counter == 1 ? destination : numberedName(destination, counter);
                        err = placeNoReplace(partialName, QFile::encodeName(placed));
                    }
                }
                if (err != 0) {
                    failure = systemError(err);
                    outcome = Outcome::Failed;
                    placed.clear();
                } else {
                    VHAtomicFile::syncFolder(folder);
                }
            }
            if (outcome != Outcome::Completed)
                ::unlink(partialName.constData());
        }
    }

    if (outcome == Outcome::Failed) {
        // Makes sure that the caller and the delegate get an error even if the step that failed
        // set none.
        if (failure.isNull())
            failure = posixError(EIO, "Write error");
        vhSetError(error, failure);
        if (delegate)
            delegate->failedToEncryptItem(database, item, failure);
    } else if (written && outcome == Outcome::Completed) {
        *written = placed;
    }
    // Called for every outcome, also after failedToEncryptItem and when the source could not be
    // opened.
    const bool goOn = !delegate || delegate->finishedEncryptingItem(database, item);
    // A stopped stream counts as "stop" whatever the last answer: its output is gone.
    return !goOn || outcome == Outcome::Stopped;
}
