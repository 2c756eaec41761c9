/*
 * Implements a libzip source that writes a new archive to a temporary file and renames it into
 * place on commit. open() builds the archive around the sink; libzip then drives run() through
 * callback(), with writing, commit and rollback happening inside the zip_close() that close()
 * calls. The descriptor, temporary name and commit flag carry the state from one command to the
 * next, and m_failure keeps the first error for close() to report. One sink serves one archive, as
 * the commit flag is never reset.
 */
#include "VHZipFileSink.h"

#include "VHFaultPoint.h"

#include "VHAtomicFile.h"
#include "VHLeftovers.h"
#include "VHUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// libzip's own messages pass through here too; translate() returns a text unchanged when it has no
// translation.
VHError posixError(int err, const char *text)
{
    return VHError::posix(err, QCoreApplication::translate("VHZipFileSink", text));
}

} // namespace

VHZipFileSink::VHZipFileSink(const QString &destination) : m_destination(destination)
{
    zip_error_init(&m_error);
}

VHZipFileSink::~VHZipFileSink()
{
    removeTemporary();
    zip_error_fini(&m_error);
}

// Reached from rollback, a failed close() and the destructor, so it must bear repetition: the
// reset descriptor and name turn a second call into a no-op.
void VHZipFileSink::removeTemporary()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty() && !m_committed)
        ::unlink(QFile::encodeName(m_temporary).constData());
    m_temporary.clear();
}

zip_t *VHZipFileSink::open(VHError *error)
{
    zip_error_t openError;
    zip_error_init(&openError);
    zip_source_t *source = zip_source_function_create(&VHZipFileSink::callback, this, &openError);
    zip_t *archive = source ? zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &openError) : nullptr;
    if (!archive) {
        // libzip takes over the source only when opening succeeds; after a failure it is still
        // ours to free.
        if (source)
            zip_source_free(source);
        vhSetError(error, posixError(EIO, zip_error_strerror(&openError)));
    }
    zip_error_fini(&openError);
    return archive;
}

bool VHZipFileSink::close(zip_t *archive, VHError *error)
{
    if (zip_close(archive) == 0) {
        // Success from zip_close() is not enough. An archive without entries never reaches the
        // commit command, so only m_committed proves that the rename took place.
        if (m_committed)
            return true;
        if (m_failure.isNull())
            m_failure = posixError(EIO, "The archive has no entries");
    } else {
        // A failure noted by run() is kept because it carries the real errno. Otherwise the
        // archive's error must be read now, before zip_discard() frees it.
        if (m_failure.isNull())
            m_failure = posixError(EIO, zip_error_strerror(zip_get_error(archive)));
        zip_discard(archive);
    }
    removeTemporary();
    vhSetError(error, m_failure);
    return false;
}

zip_int64_t VHZipFileSink::callback(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    return static_cast<VHZipFileSink *>(state)->run(data, length, command);
}

zip_int64_t VHZipFileSink::run(void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    const auto fail = [this](int err, const char *text) -> zip_int64_t {
        if (m_failure.isNull())
            m_failure = posixError(err, text);
        zip_error_set(&m_error, ZIP_ER_WRITE, err);
        return -1;
    };
    switch (command) {
    case ZIP_SOURCE_STAT:
        // Always a new archive: whatever lies at the destination is replaced whole.
        zip_error_set(&m_error, ZIP_ER_READ, ENOENT);
        // Together with ZIP_CREATE, ENOENT tells libzip that no archive exists yet, so it starts
        // an empty one instead of failing.
        return -1;
    case ZIP_SOURCE_BEGIN_WRITE: {
        const QFileInfo info(m_destination);
        // O_EXCL refuses a name already in use, and only that case (EEXIST) is tried again;
        // another errno ends the loop at once.
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            m_temporary = VHLeftovers::hiddenSibling(info.absoluteFilePath(), QStringLiteral("partial"));
            m_fd = ::open(QFile::encodeName(m_temporary).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (m_fd < 0 && errno != EEXIST) {
                const int err = errno;
                m_temporary.clear();
                return fail(err, "Cannot write the archive");
            }
        }
        if (m_fd < 0) {
            // The last name tried belongs to a file this sink did not create. Forgetting it keeps
            // removeTemporary() from unlinking that file.
            m_temporary.clear();
            return fail(EEXIST, "Cannot write the archive");
        }
        ::fchmod(m_fd, 0600);
        return 0;
    }
    case ZIP_SOURCE_WRITE: {
        const char *bytes = static_cast<const char *>(data);
        zip_uint64_t left = length;
        // write() may take less than asked: of 10000 bytes, a first call that accepts 4096 leaves
        // 5904 for the next round.
        while (left > 0) {
            const ssize_t n = ::write(m_fd, bytes, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return fail(n < 0 ? errno : EIO, "Cannot write the archive");
            bytes += n;
            left -= zip_uint64_t(n);
        }
        return zip_int64_t(length);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
        const auto *args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &m_error);
        if (!args)
            return -1;
        if (::lseek(m_fd, off_t(args->offset), args->whence) < 0)
            return fail(errno, "Cannot write the archive");
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: {
        const off_t position = ::lseek(m_fd, 0, SEEK_CUR);
        if (position < 0)
            return fail(errno, "Cannot write the archive");
        return zip_int64_t(position);
    }
    case ZIP_SOURCE_COMMIT_WRITE: {
        // The data must reach the disk before the rename, or a crash could leave the destination's
        // name on an incomplete file.
        if (::fsync(m_fd) != 0)
            return fail(errno, "Cannot write the archive");
        ::close(m_fd);
        // Reset before the rename, so that cleanup after a failed rename unlinks the file without
        // closing a descriptor number that may already be reused.
        m_fd = -1;
        VHFaultPoint::hit("exportArchive.beforeRename");
        if (::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_destination).constData()) != 0)
            return fail(errno, "Cannot write the archive");
        m_committed = true;
        VHAtomicFile::syncFolder(QFileInfo(m_destination).absolutePath());
        return 0;
    }
    case ZIP_SOURCE_ROLLBACK_WRITE:
        removeTemporary();
        return 0;
    case ZIP_SOURCE_REMOVE:
        // Only asked for an archive without entries; the caller never closes one.
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&m_error, data, length);
    // The sink belongs to its C++ owner, so freeing the source must not delete it.
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // libzip treats a source as writable only if it also lists the read and seek commands, so
        // they are declared although run() refuses them. The -1 ends the argument list.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                              ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                              ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, ZIP_SOURCE_SUPPORTS, -1);
    default:
        // Reading the archive back is never needed: it is always new.
        zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}
