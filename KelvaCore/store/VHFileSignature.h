#pragma once

#include <QString>

#include <optional>

// What a file looks like on disk, to tell whether it changed: every atomic
// write makes a new inode, so two writes within one clock tick still differ.
// Folders compare by inode only, since their times change with their content.
struct VHFileSignature
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool directory = false;

    // The signature of what lies at `path` (symlinks not followed); none when
    // nothing does.
    static std::optional<VHFileSignature> of(const QString &path);
    // The same for `name` in the open folder `folderFd`.
    static std::optional<VHFileSignature> at(int folderFd, const char *name);

    bool operator==(const VHFileSignature &other) const;
    bool operator!=(const VHFileSignature &other) const { return !(*this == other); }
};
