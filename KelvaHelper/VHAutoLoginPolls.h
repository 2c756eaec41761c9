#pragma once

#include "VHCancellation.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

class VHAutoLoginHotKey;

// The "waitCommand" long polls of browser extensions, one per browser: a newer
// poll of a browser replaces its older one in the table (the older only runs
// out). Pressing the auto-login shortcut wakes the poll of the frontmost
// browser. The number of polls waiting at once is capped, since each holds a
// handler thread; at the cap the oldest poll ends to make room for the newest,
// so polls that nothing will ever wake cannot lock a browser out. Thread-safe.
class VHAutoLoginPolls final
{
    Q_DISABLE_COPY_MOVE(VHAutoLoginPolls)

public:
    static constexpr std::chrono::seconds DefaultTimeout{60};
    static constexpr int DefaultMaxPolls = 64;

    enum class Outcome {
        AutoLogin, // the shortcut was pressed while this poll waited
        TimedOut,
        ClientGone,
        Superseded, // ended at the cap to make room for a newer poll
    };

    explicit VHAutoLoginPolls(VHAutoLoginHotKey &hotKey,
                              std::chrono::milliseconds timeout = DefaultTimeout,
                              int maxPolls = DefaultMaxPolls);

    // Blocks until the shortcut fires for this browser, the time-out passes or the
    // client goes away. Without a bundle identifier nothing can wake the poll.
    Outcome wait(const QString &bundleIdentifier, const std::shared_ptr<VHCancellation> &clientGone);

    // The shortcut was pressed: wakes the poll of the frontmost application. False
    // when none waits (the caller beeps).
    bool shortcutPressed();

    // Grabs the shortcut when the frontmost application has a poll waiting and
    // releases it otherwise. Called on every application switch, for every new
    // poll and after the shortcut itself changed.
    void activeApplicationChanged();

    int waitingCount() const;
    bool hasPoll(const QString &bundleIdentifier) const;

private:
    struct Poll
    {
        std::condition_variable changed;
        bool fired = false;
        bool gone = false;
        bool superseded = false;
    };

    VHAutoLoginHotKey &m_hotKey;
    const std::chrono::milliseconds m_timeout;
    const int m_maxPolls;
    std::mutex m_evaluateMutex; // keeps grab and release in the order of the evaluations
    mutable std::mutex m_mutex;
    QHash<QString, std::shared_ptr<Poll>> m_polls;
    std::deque<std::shared_ptr<Poll>> m_arrivals; // every waiting poll, oldest first
    int m_waiting = 0;
};
