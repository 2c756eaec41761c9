#pragma once

#include "VHError.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <optional>

class VHDatabase;

// What one export wrote.
struct VHExportOutcome
{
    QString path;         // the archive, or the folder package
    int folders = 0;
    int items = 0;
    int attachments = 0;  // bodies written
    int failedAttachments = 0; // bodies that could not be read or decrypted, left out
    bool stopped = false; // the folder export was stopped: the package is partial
};

// Writes the exchange tree (VHExchangeTree) of an unlocked store, either as a
// zip archive or as a folder package. The store's lock is held only to copy
// the records; the files are written from that copy, and attachment bodies are
// decrypted straight from the package into the archive, so no plain copy of
// them is ever made on disk (the folder package is itself the plain copy the
// user asked for). Everything written is for this user only (files 0600,
// folders 0700).
class VHKelvaExporter final
{
public:
    explicit VHKelvaExporter(VHDatabase &database) : m_database(database) {}

    // Writes the archive to `destination`, replacing any file there atomically
    // once the new archive is complete. On failure nothing is left at the
    // destination that was not there before.
    [[nodiscard]] std::optional<VHExportOutcome> exportArchive(const QString &destination,
                                                               VHError *error = nullptr);

    // Writes a new folder package "Kelva Export - yyyyMMddHHmmss.klvexp" (made
    // unique with " 2", " 3"...) inside `parentFolder`. When `stop` turns true,
    // no further item or attachment is written, but every remaining folder
    // still gets its file and directory; the partial package is kept and
    // reported as stopped. A failure removes the package.
    [[nodiscard]] std::optional<VHExportOutcome> exportFolder(const QString &parentFolder,
                                                              const std::atomic<bool> *stop = nullptr,
                                                              VHError *error = nullptr);

    // "Kelva Export - yyyyMMddHHmmss.klvexp" in `parentFolder`, or its first
    // free numbered form ("... 2.klvexp").
    static QString uniquePackagePath(const QString &parentFolder, const QDateTime &now);

private:
    VHDatabase &m_database;
};
