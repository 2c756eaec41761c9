#pragma once

#include "VHError.h"

#include <QString>

// Whole-folder operations for packages and backups, written so that a crash or
// a failure never leaves a half-made tree under a name anybody reads: trees are
// built under a hidden name, made durable, and only then renamed into place;
// trees are removed by renaming them to a hidden name first.
class VHTreeCopy final
{
public:
    VHTreeCopy() = delete;

    // Copies the folder `from` with everything in it (hidden entries and
    // symbolic links as they are) to `to`, which must not exist; then syncs the
    // filesystem that holds `to`. The copy is made under a hidden name and
    // renamed to `to` only when whole. On failure the partial copy is removed.
    [[nodiscard]] static bool copy(const QString &from, const QString &to, VHError *error);

    // Renames `from` to `to` when nothing is at `to` (never replaces). EEXIST when taken.
    [[nodiscard]] static bool renameNoReplace(const QString &from, const QString &to, VHError *error);

    // Renames the tree to a hidden sibling, then deletes it. False (with what was
    // left where) when it could not even be renamed.
    [[nodiscard]] static bool remove(const QString &path, VHError *error);

    // A hidden, unused name beside `path`, tagged with this process
    // (VHLeftovers::hiddenSibling).
    static QString hiddenSibling(const QString &path, const QString &what);

    // Whether `inner` is `outer` or lies below it (canonical paths; `inner` need not exist).
    static bool isSameOrInside(const QString &inner, const QString &outer);
};
