/*
 * Writes the store's exchange tree either into one zip archive or into a folder package. Both ways
 * take a snapshot under the store's lock, turn it into a plan and then follow the plan's entries
 * in order. For the archive, item files and bodies are handed to libzip as sources, and BodySource
 * decrypts each body when libzip pulls it, so no clear copy of an attachment is written beside the
 * archive. The package is built as real files under a hidden root and renamed at the end. A stop
 * flag is heeded only for the package.
 */
#include "VHKelvaExporter.h"

#include "VHAtomicFile.h"
#include "VHAttachmentStore.h"
#include "VHAttachmentStream.h"
#include "VHCipherStream.h"
#include "VHClock.h"
#include "VHCrypto.h"
#include "VHDatabase.h"
#include "VHDatabaseImporter.h"
#include "VHExchangeTree.h"
#include "VHFaultPoint.h"
#include "VHPresenterProxy.h"
#include "VHStreamDelegate.h"
#include "VHTreeCopy.h"
#include "VHZipFileSink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <openssl/crypto.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace {

// Zip keeps a Unix mode in the upper 16 bits: 0x8180 for the files and 0x41C0 for the directories.
// The unsigned literals keep the shift into the top bit well defined.
constexpr zip_uint32_t fileAttributes = (S_IFREG | 0600u) << 16;
constexpr zip_uint32_t directoryAttributes = (S_IFDIR | 0700u) << 16;

// A copy of the store's records and the package they live in, taken under the
// store's lock.
struct Source
{
    VHItemList folders;
    QString package;
};

std::optional<Source> takeSource(VHDatabase &database, VHError *error)
{
    // This lock covers the check and the snapshot together, so the store cannot be locked between
    // them, and it is released before the slow writing begins.
    std::lock_guard locked(database);
    if (!VHDatabaseImporter::checkUnlocked(database, error))
        return std::nullopt;
    return Source{database.snapshot(), database.databaseURL()};
}

// One attachment body, decrypted from the package while libzip reads it.
class BodySource
{
public:
    // Holds the crypto object by reference, so that object has to live until libzip has let go of
    // the source.
    BodySource(QString path, const VHCrypto &crypto, time_t mtime)
        : m_path(std::move(path)), m_crypto(crypto), m_mtime(mtime)
    {
        zip_error_init(&m_error);
    }
    ~BodySource()
    {
        closeFile();
        zip_error_fini(&m_error);
    }

    static zip_int64_t callback(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto *self = static_cast<BodySource *>(state);
        // libzip sends this once it is done with the source, which makes it the owner: the object
        // has to come from new and must not be touched after being freed here.
        if (command == ZIP_SOURCE_FREE) {
            delete self;
            return 0;
        }
        return self->run(data, length, command);
    }

private:
    // Keeps the error for the later ZIP_SOURCE_ERROR command, by which libzip asks for it, and
    // gives the -1 that signals failure.
    zip_int64_t fail(int zipError, int err)
    {
        zip_error_set(&m_error, zipError, err);
        return -1;
    }

    // Runs on close and again from the destructor, so it has to bear repeating: the descriptor is
    // set to -1 and the wiped buffers are empty the second time.
    void closeFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        wipe(m_plain);
        wipe(m_input);
    }

    static void wipe(QByteArray &bytes)
    {
        // clear() alone would release the memory with the clear text still in it. OPENSSL_cleanse
        // is used because a plain memset before a release may be optimised away.
        if (!bytes.isEmpty())
            OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
        bytes.clear();
    }

    // Fills the plain buffer with the next chunk; false on error.
    bool refill()
    {
        m_input.resize(VHAttachmentStream::chunkSize);
        qint64 filled = 0;
        // Gathers a full chunk even when read() returns less, so only the last chunk of a file is
        // short.
        while (filled < m_input.size()) {
            const ssize_t n = ::read(m_fd, m_input.data() + filled, size_t(m_input.size() - filled));
            if (n < 0 && errno == EINTR)
                continue;
            // The comma matters: fail() returns -1, which would convert to true, so false is given
            // explicitly.
            if (n < 0)
                return fail(ZIP_ER_READ, errno), false;
            if (n == 0)
                break;
            filled += n;
        }
        m_plain.resize(0);
        m_offset = 0;
        VHError error;
        if (filled == 0) {
            // Set before finish(), whose output may still hold the last plain bytes. They are not
            // lost, because the read loop empties the buffer before it looks at this flag.
            m_ended = true;
            if (!m_cipher.finish(&m_plain, &error))
                return fail(ZIP_ER_READ, EBADMSG), false;
            return true;
        }
        if (!m_cipher.update(QByteArrayView(m_input.constData(), filled), &m_plain, &error))
            return fail(ZIP_ER_READ, EBADMSG), false;
        return true;
    }

    zip_int64_t run(void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        // Each open starts decryption anew from the first byte of the file. If the cipher cannot
        // be started, the descriptor stays in m_fd until closeFile() runs.
        case ZIP_SOURCE_OPEN: {
            VHError error;
            m_fd = VHAttachmentStream::openRegularFile(m_path, &error);
            if (m_fd < 0)
                return fail(ZIP_ER_OPEN, int(error.code));
            if (!m_crypto.startStream(m_cipher, VHCipherStream::Operation::Decrypt, &error))
                return fail(ZIP_ER_READ, EACCES);
            m_ended = false;
            m_plain.clear();
            m_offset = 0;
            return 0;
        }
        case ZIP_SOURCE_READ: {
            char *out = static_cast<char *>(data);
            zip_uint64_t done = 0;
            // Fills the whole request across chunks: with 3000 bytes left and 8192 asked for, it
            // copies 3000, refills and goes on with the other 5192. A refill that yields no plain
            // bytes just goes round again. Returning 0 would mean the end to libzip, so that
            // happens only when the file is used up or nothing was asked for.
            while (done < length) {
                if (m_offset >= m_plain.size()) {
                    if (m_ended)
                        break;
                    if (!refill())
                        return -1;
                    continue;
                }
                const zip_uint64_t n = qMin<zip_uint64_t>(length - done, zip_uint64_t(m_plain.size() - m_offset));
                memcpy(out + done, m_plain.constData() + m_offset, n);
                m_offset += qsizetype(n);
                done += n;
            }
            return zip_int64_t(done);
        }
        case ZIP_SOURCE_CLOSE:
            closeFile();
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &m_error);
            if (!stat)
                return -1;
            zip_stat_init(stat);
            // Only the time is declared. The plain size is left unset, and libzip counts it while
            // reading.
            stat->mtime = m_mtime;
            stat->valid |= ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_error, data, length);
        case ZIP_SOURCE_SUPPORTS:
            // Seeking is not offered, as the cipher runs forward only; libzip therefore reads the
            // source from start to end. The -1 ends the argument list.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                  ZIP_SOURCE_SUPPORTS, -1);
        default:
            return fail(ZIP_ER_OPNOTSUPP, 0);
        }
    }

    QString m_path;
    const VHCrypto &m_crypto;
    time_t m_mtime;
    zip_error_t m_error;
    int m_fd = -1;
    VHCipherStream m_cipher;
    QByteArray m_input;
    QByteArray m_plain;
    qsizetype m_offset = 0;
    bool m_ended = false;
};

VHError exportError(int err, const char *text)
{
    return VHError::posix(err, QCoreApplication::translate("VHKelvaExporter", text));
}

// Moves an item's date from its own reference date to the Unix epoch. A date of 0 or below counts
// as unset and gives the current time.
time_t unixTime(qint64 itemDate)
{
    return itemDate > 0 ? time_t(itemDate + VHReferenceDateOffset) : time_t(VHClock::msecsSinceEpoch() / 1000);
}

// The stop button, heard between two attachments.
class StopDelegate final : public VHStreamDelegate
{
public:
    explicit StopDelegate(const std::atomic<bool> *stop) : m_stop(stop) {}
    bool progressOfItem(VHDatabase *, const VHItemPtr &, quint64) override { return !stopped(); }
    bool failedToEncryptItem(VHDatabase *, const VHItemPtr &, const VHError &) override { return true; }
    bool finishedEncryptingItem(VHDatabase *, const VHItemPtr &) override { return !stopped(); }
    // A null flag means the export cannot be stopped. The flag belongs to the caller and has to
    // outlive this object; being atomic, it may be set from another thread.
    bool stopped() const { return m_stop && m_stop->load(); }

private:
    const std::atomic<bool> *m_stop;
};

} // namespace

std::optional<VHExportOutcome> VHKelvaExporter::exportArchive(const QString &destination, VHError *error)
{
    const std::optional<Source> source = takeSource(m_database, error);
    if (!source)
        return std::nullopt;
    const VHExchangeTree::Plan plan = VHExchangeTree::plan(source->folders);
    VHExportOutcome outcome;
    outcome.path = destination;
    outcome.folders = plan.folders;
    outcome.items = plan.items;
    outcome.failedAttachments = plan.unnamedAttachments;

    if (plan.entries.isEmpty()) {
        // libzip writes nothing for an archive without entries.
        QByteArray empty(22, '\0');
        // The end record of a zip file is 22 bytes. With its signature in place and zeros for all
        // counts, sizes and offsets, it is a complete archive of no entries.
        empty.replace(0, 4, QByteArrayLiteral("PK\x05\x06"));
        QString text;
        int err = 0;
        if (!VHAtomicFile::write(destination, empty, &text, &err, 0600)) {
            vhSetError(error, VHError::posix(err, text));
            return std::nullopt;
        }
        return outcome;
    }

    VHZipFileSink sink(destination);
    zip_t *archive = sink.open(error);
    if (!archive)
        return std::nullopt;
    for (const VHExchangeTree::Entry &entry : plan.entries) {
        const QByteArray name = entry.name.toUtf8();
        // Stays -1 when any step for this entry fails, so the one test after the switch covers
        // every kind.
        zip_int64_t index = -1;
        switch (entry.kind) {
        case VHExchangeTree::Kind::FolderDirectory:
        case VHExchangeTree::Kind::ItemDirectory:
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
            if (index >= 0)
                zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                 directoryAttributes);
            break;
        case VHExchangeTree::Kind::FolderFile:
        case VHExchangeTree::Kind::ItemFile: {
            // The plan outlives the archive's writing, so libzip reads its bytes in place.
            zip_source_t *bytes = zip_source_buffer(archive, entry.bytes.constData(),
                                                    zip_uint64_t(entry.bytes.size()), 0);
            if (bytes) {
                index = zip_file_add(archive, name.constData(), bytes, ZIP_FL_ENC_UTF_8);
                // zip_file_add takes over the source only when it succeeds; after a failure it is
                // still ours to free.
                if (index < 0)
                    zip_source_free(bytes);
            }
            if (index >= 0)
                zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, fileAttributes);
            break;
        }
        case VHExchangeTree::Kind::Body: {
            VHError failure;
            const std::optional<QString> body
                = VHAttachmentStore::bodyPath(source->package, *entry.attachment, &failure);
            // A missing body is left out and counted, and the continue passes by the index test,
            // which would otherwise end the export.
            if (!body || !QFileInfo(*body).isFile()) {
                ++outcome.failedAttachments;
                continue;
            }
            auto *reader = new BodySource(*body, m_database.crypto(), unixTime(entry.dateModified));
            zip_source_t *stream = zip_source_function(archive, &BodySource::callback, reader);
            if (!stream) {
                // Without a source nothing owns the reader yet. Once there is one, freeing the
                // source deletes the reader through the callback, so it must not be deleted here
                // as well.
                delete reader;
            } else {
                index = zip_file_add(archive, name.constData(), stream, ZIP_FL_ENC_UTF_8);
                if (index < 0)
                    zip_source_free(stream);
            }
            if (index >= 0) {
                zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, fileAttributes);
                // Counted when it is added, before a byte of it has been decrypted. libzip reads
                // the sources while the archive is being closed, so a body that proves damaged
                // fails there and takes the whole archive with it, unlike in exportFolder().
                ++outcome.attachments;
            }
            break;
        }
        }
        if (index < 0) {
            // The message belongs to the archive, so it is copied before the discard.
            vhSetError(error, exportError(EIO, zip_error_strerror(zip_get_error(archive))));
            zip_discard(archive);
            return std::nullopt;
        }
        zip_file_set_mtime(archive, zip_uint64_t(index), unixTime(entry.dateModified), 0);
    }
    if (!sink.close(archive, error))
        return std::nullopt;
    return outcome;
}

// Tries the plain name first, then the same name with " 2", " 3" and so on. The answer holds only
// for this moment: the name can be taken before it is used, which exportFolder() handles by asking
// again.
QString VHKelvaExporter::uniquePackagePath(const QString &parentFolder, const QDateTime &now)
{
    const QString base = QStringLiteral("Kelva Export - %1").arg(now.toString(QStringLiteral("yyyyMMddHHmmss")));
    const QString extension = VHExchangeTree::extension();
    QString candidate = parentFolder + u'/' + base + u'.' + extension;
    // exists() follows links and is false for a dangling one, so links are asked about separately.
    for (int counter = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++counter)
        candidate = parentFolder + u'/' + QStringLiteral("%1 %2").arg(base).arg(counter) + u'.' + extension;
    return candidate;
}

std::optional<VHExportOutcome> VHKelvaExporter::exportFolder(const QString &parentFolder,
                                                             const std::atomic<bool> *stop, VHError *error)
{
    const std::optional<Source> source = takeSource(m_database, error);
    if (!source)
        return std::nullopt;
    const VHExchangeTree::Plan plan = VHExchangeTree::plan(source->folders);

    // The package is built under a hidden name and gets its own name only once
    // it is complete, so an export that is killed part way never looks whole.
    const QString root = VHTreeCopy::hiddenSibling(uniquePackagePath(parentFolder, VHClock::currentDateTime()),
                                                   QStringLiteral("partial"));
    // mkdir() fails on an existing name, so past this point the root is this export's own and
    // abandon() may remove it with everything inside.
    if (::mkdir(QFile::encodeName(root).constData(), 0700) != 0) {
        vhSetError(error, exportError(errno, "Cannot make the export folder"));
        return std::nullopt;
    }

    VHExportOutcome outcome;
    outcome.path = root;
    outcome.failedAttachments = plan.unnamedAttachments;
    StopDelegate delegate(stop);
    VHAttachmentStore attachments(m_database);
    // The error number comes in by value, so the removal cannot change it by overwriting errno.
    const auto abandon = [&](int err, const char *text) {
        QDir(root).removeRecursively();
        vhSetError(error, exportError(err, text));
        return std::nullopt;
    };
    for (const VHExchangeTree::Entry &entry : plan.entries) {
        const QString path = root + u'/' + entry.name;
        const bool folderLevel = entry.kind == VHExchangeTree::Kind::FolderFile
                                 || entry.kind == VHExchangeTree::Kind::FolderDirectory;
        // After a stop, items and bodies are passed over but the folder level is still written.
        // When the stop comes during the first of three folders, the other two still get their
        // file and an empty directory, so the package keeps a complete set of folders.
        if (!folderLevel && delegate.stopped()) {
            outcome.stopped = true;
            continue;
        }
        switch (entry.kind) {
        case VHExchangeTree::Kind::FolderDirectory:
        case VHExchangeTree::Kind::ItemDirectory:
            // mkdir() makes one level only, so the plan has to list a directory before anything
            // that goes into it.
            if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
                return abandon(errno, "Cannot make a folder of the export");
            break;
        case VHExchangeTree::Kind::FolderFile:
        case VHExchangeTree::Kind::ItemFile: {
            QString text;
            int err = 0;
            if (!VHAtomicFile::write(path, entry.bytes, &text, &err, 0600))
                return abandon(err, "Cannot write a file of the export");
            if (entry.kind == VHExchangeTree::Kind::FolderFile)
                ++outcome.folders;
            else
                ++outcome.items;
            break;
        }
        case VHExchangeTree::Kind::Body: {
            QStringList written;
            VHError failure;
            const QString folder = QFileInfo(path).path();
            // Success is counted, and a failure after a stop is not counted as a failed
            // attachment. Other failures are split by error: a POSIX one such as ENOSPC ends the
            // export, while ENOENT, EINVAL and errors of other domains leave out just this body.
            if (attachments.decryptDataItems({entry.attachment}, folder, &delegate, &written, &failure)) {
                ++outcome.attachments;
            } else if (!delegate.stopped()) {
                // A body that is gone or damaged is left out; a package that
                // cannot be written (disk full, no rights) fails the export.
                if (failure.domain == VHError::posix(0, {}).domain && failure.code != ENOENT
                    && failure.code != EINVAL)
                    return abandon(int(failure.code), "Cannot write a file of the export");
                ++outcome.failedAttachments;
            }
            break;
        }
        }
    }
    // A stop during the last body has no later entry to notice it, so the flag is read once more.
    outcome.stopped = outcome.stopped || delegate.stopped();
    VHFaultPoint::hit("exportFolder.beforeRename");
    // A name taken between the check and the rename moves on to the next number.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Worked out anew on each try, with the current time and the names present now. The rename
        // never replaces an existing target, so losing a race costs one more try.
        const QString target = uniquePackagePath(parentFolder, VHClock::currentDateTime());
        VHError failure;
        if (VHTreeCopy::renameNoReplace(root, target, &failure)) {
            outcome.path = target;
            return outcome;
        }
        // These two codes mean that the name is taken; anything else would fail again, so the
        // package is removed at once.
        if (failure.code != EEXIST && failure.code != ENOTEMPTY)
            return abandon(int(failure.code), "Cannot make the export folder");
    }
    return abandon(EEXIST, "Cannot make the export folder");
}
