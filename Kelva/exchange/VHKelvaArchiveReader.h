#pragma once

#include "VHError.h"
#include "VHItem.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

typedef struct zip zip_t;

// Reads a ".klvexp" archive (VHExchangeTree) that may come from anyone. Every
// entry is checked before anything of it is used, and refused on its own when
// it fails: a path that is absolute, holds "..", "." or a backslash, or has
// more levels than the tree; a uuid that is not canonical; a symlink, device
// or encrypted entry; a ".item" file whose uuid is not its name's or whose type
// does not fit its level (folder types at the top, item types below); an entry
// larger than the limits or compressed more than any real data is (a zip
// bomb). An archive that as a whole expands far beyond its own size is refused
// entirely. Dot-files are not content and are passed over. Nothing read from
// the archive ever becomes a path except a checked uuid or a checked base name.
class VHKelvaArchiveReader final
{
public:
    struct Limits
    {
        quint64 maxItemFile = 16ull << 20;    // one ".item" file
        quint64 maxBody = 8ull << 30;         // one attachment body
        quint64 maxEntries = 2000000;
        double maxEntryRatio = 200.0;         // uncompressed : compressed, above ratioFloor
        quint64 ratioFloor = 1ull << 20;
        double maxArchiveRatio = 100.0;       // everything : the archive's size, above archiveFloor
        quint64 archiveFloor = 256ull << 20;
    };

    struct Body
    {
        quint64 index = 0; // the entry
        QString name;      // checked base name
        quint64 size = 0;
    };
    struct Item
    {
        VHItemPtr item;
        QList<Body> bodies;
    };
    struct Folder
    {
        QString uuid;
        VHItemPtr folder; // null when the archive has items for it but no folder file
        QList<Item> items;
    };
    struct Contents
    {
        QList<Folder> folders; // in archive order
        int refused = 0;       // entries refused as unsafe or malformed
        int ignored = 0;       // entries that carry nothing to import (dot-files, orphans)
        QStringList refusals;  // "name: reason" of the first refused entries, for the log
    };

    VHKelvaArchiveReader();
    explicit VHKelvaArchiveReader(const Limits &limits);
    ~VHKelvaArchiveReader();
    VHKelvaArchiveReader(const VHKelvaArchiveReader &) = delete;
    VHKelvaArchiveReader &operator=(const VHKelvaArchiveReader &) = delete;

    // Opens the archive; fails when it is not a readable zip archive.
    [[nodiscard]] bool open(const QString &path, VHError *error = nullptr);
    // Checks every entry and parses the ".item" files.
    [[nodiscard]] std::optional<Contents> read(VHError *error = nullptr);
    // Writes one body to a new file `destination` (0600, never over an existing
    // file), stopping at the body's declared size; a failed body leaves no file.
    [[nodiscard]] bool extractBody(const Body &body, const QString &destination, VHError *error = nullptr);

private:
    std::optional<QByteArray> readEntry(quint64 index, quint64 size, QString *reason);

    Limits m_limits;
    zip_t *m_archive = nullptr;
    quint64 m_archiveSize = 0;
};
