#pragma once

#include "VHFileSignature.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

// The record of this program's own changes to its package, so that the package
// watcher tells the store only of changes made by someone else.
//
// Writers open a session (VHFileCoordinator does) and record each file they
// write, move or remove. While a session is open the watcher holds back and
// looks again a little later. A change that matches a
// record (same path, and for a write the very file written: same inode, size and
// times) is ours and is consumed; anything else is foreign.
class VHOwnChanges final
{
public:
    VHOwnChanges() = default;
    VHOwnChanges(const VHOwnChanges &) = delete;
    VHOwnChanges &operator=(const VHOwnChanges &) = delete;

    void beginSession();
    void endSession();

    // What lies at `path` now was made by us.
    void recordWrite(const QString &path);
    // `path` and everything below it was removed (or moved away) by us.
    void recordRemoval(const QString &path);

    // Runs `work` with no session open and none able to start meanwhile; answers
    // false (without running it) while a session is open.
    bool runWhenIdle(const std::function<void()> &work);

    // Whether the change of `path` to `now` (none = gone) is ours; a matching
    // record is consumed. Call only from inside runWhenIdle().
    bool isOwnChange(const QString &path, const std::optional<VHFileSignature> &now);

private:
    struct Record
    {
        std::optional<VHFileSignature> signature; // none = removed
        qint64 when = 0;
    };
    void prune();

    std::mutex m_mutex;
    int m_sessions = 0;
    QHash<QString, Record> m_records;
    QElapsedTimer m_clock;
};
