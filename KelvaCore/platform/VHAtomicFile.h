#pragma once

#include <QByteArray>
#include <QString>

// Writes a whole file so that a crash at any instant leaves either the old or the
// new content: hidden temp file in the same folder, write, fsync, rename, fsync of
// the folder. Every file Kelva writes goes through here.
class VHAtomicFile final
{
public:
    // Writes `data` to `path` with the given permission bits (0600 unless said).
    // The folder must exist: a writer never creates folders from nothing.
    // On failure returns false, leaves any old file untouched, removes the temp
    // file and sets `error` (errno text) and `errorCode` (errno) when given.
    [[nodiscard]] static bool write(const QString &path, const QByteArray &data,
                                    QString *error = nullptr, int *errorCode = nullptr,
                                    unsigned mode = 0600);

    // fsync of a folder, so that a rename or unlink in it is on disk.
    static bool syncFolder(const QString &folderPath);
};
