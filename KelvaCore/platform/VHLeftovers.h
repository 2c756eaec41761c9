#pragma once

#include <QString>

#include <optional>

// The names of the hidden files and folders Kelva makes while it works (temp
// files of atomic writes, partial attachment bodies, trees being copied, moved
// aside or removed, scratch folders of decrypted data). Each name ends with a
// tag of the process that made it, "p<pid>s<start time>", so that a later start
// can tell a crash leftover (its maker is gone) from work in progress in the
// other program, and never mistakes a sync engine's or the user's files for
// its own.
class VHLeftovers final
{
public:
    VHLeftovers() = delete;

    struct Maker
    {
        qint64 pid = 0;
        quint64 start = 0; // clock ticks after boot, as /proc/<pid>/stat tells
        bool operator==(const Maker &) const = default;
    };

    // "p<pid>s<start>" of this process.
    static QString makerTag();
    static QString tagOf(const Maker &maker);
    static Maker self();

    // A hidden, unused name beside `path`: ".name.<what>-<uuid>.<maker tag>".
    static QString hiddenSibling(const QString &path, const QString &what);
    // A name for a scratch folder of decrypted data: "<what>-<uuid>.<maker tag>".
    static QString scratchName(const QString &what);
    // The mkstemp pattern of a temp file beside `path`: ".name.<maker tag>.XXXXXX".
    static QByteArray tempFilePattern(const QString &path);

    // The maker of an entry named by the functions above; nothing for any
    // other name.
    static std::optional<Maker> makerOf(const QString &fileName);

    // Whether the maker still runs: a process with that id and start time
    // exists. Where /proc cannot tell, every maker counts as running.
    static bool isRunning(const Maker &maker);

    // The start time of a process; 0 when there is none.
    static quint64 startTimeOf(qint64 pid);
};
