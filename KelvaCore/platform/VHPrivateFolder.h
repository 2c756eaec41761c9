#pragma once

#include <QString>

// Folders only this user may enter, for decrypted scratch files, sockets and
// lock files. They live under $XDG_RUNTIME_DIR (memory-backed, per user) or,
// where that is missing or not private, under one fixed per-user folder in the
// user's cache folder, so that Kelva and the helper always meet in the same
// place. Each folder is checked with lstat: a symlink, a non-folder, a folder
// of another user or one that others may enter is refused, never followed and
// never "repaired": Kelva changes the mode of no folder it did not create.
class VHPrivateFolder final
{
public:
    VHPrivateFolder() = delete;

    // Makes sure `path` is a private folder: creates it 0700 when missing (its
    // parent must exist); a folder already there must be ours with no group or
    // other permissions, else it is refused and left as it is.
    [[nodiscard]] static bool ensure(const QString &path, QString *error = nullptr);

    // The same checks without creating anything.
    [[nodiscard]] static bool isPrivate(const QString &path, QString *error = nullptr);

    // The fixed per-user folder used without a usable $XDG_RUNTIME_DIR: in the
    // generic cache folder (never the per-program one, which differs between the
    // two programs), named after a hash of the machine's name so that a home
    // folder shared between computers does not mix their sockets and locks.
    static QString fallbackRoot();

    // Picks the runtime folder: `xdgRuntimeDir` when it is set and private
    // (it is never created: it is the system's), else `fallback`, created when
    // missing. Empty when neither is usable; `why` then says why.
    static QString resolveRoot(const QString &xdgRuntimeDir, const QString &fallback, QString *why = nullptr);

    // resolveRoot() of this process's environment, worked out once.
    static QString runtimeRoot();

    // `runtimeRoot()/name`, made private; empty when that fails.
    static QString runtimeFolder(const QString &name);

    // The per-user scratch folder for decrypted data ("com.varnhollow.kelva").
    static QString scratchFolder();
};
