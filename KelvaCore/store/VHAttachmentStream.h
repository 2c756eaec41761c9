#pragma once

#include "VHError.h"
#include "VHItem.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

class VHDatabase;
class VHStreamDelegate;

// The attachment body stream: AES-CBC under the master key (zero IV, PKCS#7),
// run in 128 KiB chunks so that memory stays flat whatever the size. The body
// equals the one-shot encryption of the whole file.
//
// Sources: every chunk is filled in a loop, so a short read (FUSE, network
// filesystems) is not taken for the end; only regular files are opened (a FIFO
// would block while the caller holds the store's lock).
// Outputs: written to a hidden file created with O_EXCL beside the destination,
// short writes retried, synced, and only then given their name without
// replacing anything (a new free name when decrypting; an error when
// encrypting). A stopped or failed stream leaves no output behind.
class VHAttachmentStream final
{
public:
    VHAttachmentStream() = delete;

    static constexpr qint64 chunkSize = 131072;
    enum class Direction { Encrypt, Decrypt };
    enum class Outcome { Completed, Stopped, Failed };

    // One read of at most `length` bytes: the count, 0 at the end, -1 on error.
    using Reader = std::function<qint64(char *buffer, qint64 length, VHError *error)>;
    // One write of at most `length` bytes: the count written, -1 on error.
    using Writer = std::function<qint64(const char *buffer, qint64 length, VHError *error)>;
    // After each chunk with its input byte count; false stops.
    using Progress = std::function<bool(quint64 chunkBytes)>;

    // The chunked cipher from `read` to `write`. A stop skips the final block.
    static Outcome transform(Direction direction, QByteArrayView key, const Reader &read, const Writer &write,
                             const Progress &progress, VHError *error);

    // Runs one attachment from file `source` to file `destination` and reports
    // to `delegate` (may be null). When decrypting, the first free name of the
    // "photo 2.jpg" kind is taken. Answers "stop": true when the delegate asked
    // to stop. `error` is set on failure; `written` gets the path written on success.
    static bool run(VHDatabase *database, const VHItemPtr &item, Direction direction, const QString &source,
                    const QString &destination, QByteArrayView key, VHStreamDelegate *delegate, VHError *error,
                    QString *written = nullptr);

    // Renames `from` to `to` unless `to` exists: 0, or the errno.
    static int placeNew(const QString &from, const QString &to);

    // `path` with its file name numbered from `counter` on: "photo 2.jpg",
    // "notes 2", "archive.tar 2.gz".
    static QString numberedName(const QString &path, int counter);
    // The base name of a stored file name, or empty when none is left (".", "..",
    // names with NUL): a file name read from a record never names another folder.
    static QString safeFileName(const QString &stored);
    // Opens a regular file read-only (refusing FIFOs, devices and folders without
    // blocking on them); -1 with a POSIX error otherwise.
    static int openRegularFile(const QString &path, VHError *error);
};
