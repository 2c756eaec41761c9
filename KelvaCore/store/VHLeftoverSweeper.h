#pragma once

#include <QString>
#include <QStringList>

class VHPackageLock;

// Start-up care of a package after a crash of either program.
//
// Recovery: a package that is missing while a whole hidden copy of it lies
// beside it (a "replaced" package moved aside, a "restoring" or "incoming"
// copy, which VHTreeCopy names only once complete) is put back; the replaced
// one first, as the state before the interrupted restore, move or creation.
//
// Sweeping: hidden files and folders of Kelva's own naming (VHLeftovers) whose
// maker no longer runs are removed, inside the package, beside it, and in the
// given folders (backups, the scratch folder of decrypted data). Nothing else
// is ever touched: not a sync engine's files, not conflict copies, not the
// user's, not leftovers of a program that still runs.
class VHLeftoverSweeper final
{
public:
    VHLeftoverSweeper() = delete;

    enum class Copies {
        Any,      // a replaced package, or a whole restoring or incoming copy
        Replaced, // only a package moved aside to be replaced
    };
    // The copy it put back, or empty.
    static QString recoverMissing(const QString &package, Copies copies = Copies::Any);

    // What it removed.
    static QStringList sweep(const QString &package, const QStringList &folders);

    // The hidden leftovers of programs that are gone, right in `folder` (not
    // below it): for a folder of the user's that Kelva wrote an export into.
    static QStringList sweepHidden(const QString &folder);

    // Both, once per package and process: the recovery and the sweep beside
    // the package under its exclusive lock (waiting at most `timeoutMs`), the
    // sweep inside it afterwards on the store's pool, so that the unlock does
    // not wait on a listing of every folder.
    static void atStart(VHPackageLock &lock, const QString &package, const QStringList &folders, int timeoutMs);
};
