#pragma once

#include <QString>

// Folders only this user may enter, for decrypted scratch files, sockets and
// lock files. They live under $XDG_RUNTIME_DIR (memory-backed, per user); each is
// created 0700 and checked with lstat: a symlink, a non-folder or a folder of
// another user is refused, never followed.
class VHPrivateFolder final
{
public:
    // Makes sure `path` is a private folder: creates it 0700 when missing (its
    // parent must exist), tightens its mode when it is ours, refuses it otherwise.
    [[nodiscard]] static bool ensure(const QString &path, QString *error = nullptr);

    // The user's runtime folder: $XDG_RUNTIME_DIR when it is set and private,
    // else a private temporary folder made once for this process.
    static QString runtimeRoot();

    // `runtimeRoot()/name`, made private; empty when that fails.
    static QString runtimeFolder(const QString &name);

    // The per-user scratch folder for decrypted data ("com.varnhollow.kelva").
    static QString scratchFolder();
};
