/*
 * Parks each long poll on a condition variable of its own and wakes it by setting one of its flags
 * under the shared mutex. A poll is listed by arrival, which serves the cap, and by browser, which
 * serves the shortcut; the waiting thread takes it out of both when it ends. Whether the hot key
 * is held follows from the browser table and the frontmost application, and is worked out anew
 * when a poll with an identifier arrives or the application changes.
 */
#include "VHAutoLoginPolls.h"

#include "VHAutoLoginHotKey.h"

#include <algorithm>

VHAutoLoginPolls::VHAutoLoginPolls(VHAutoLoginHotKey &hotKey, std::chrono::milliseconds timeout, int maxPolls)
    : m_hotKey(hotKey)
    , m_timeout(timeout)
    , m_maxPolls(std::max(maxPolls, 1))
{
}

VHAutoLoginPolls::Outcome VHAutoLoginPolls::wait(const QString &bundleIdentifier,
                                                 const std::shared_ptr<VHCancellation> &clientGone)
{
    // Shared, because a waker may still be notifying the poll after its own thread has returned.
    auto poll = std::make_shared<Poll>();
    std::shared_ptr<Poll> oldest;
    {
        std::lock_guard locker(m_mutex);
        // The oldest leaves the queue here and not when its thread wakes, so the next arrival
        // picks another one. With a cap of 2 and A and B waiting, C ends A and D ends B, even if A
        // has not run yet.
        if (qsizetype(m_arrivals.size()) >= m_maxPolls) {
            oldest = m_arrivals.front();
            m_arrivals.pop_front();
            oldest->superseded = true;
        }
        m_arrivals.push_back(poll);
        ++m_waiting;
        if (!bundleIdentifier.isEmpty())
            m_polls.insert(bundleIdentifier, poll);
    }
    if (oldest)
        oldest->changed.notify_all();
    // Called with m_mutex released, since the evaluation takes it itself.
    if (!bundleIdentifier.isEmpty())
        activeApplicationChanged();

    VHCancellation::Subscription subscription;
    if (clientGone) {
        // Subscribed without m_mutex, which the notifier takes. If the client is already gone, the
        // notifier runs right here and the wait below returns at once, because it tests the flags
        // before sleeping.
        subscription = clientGone->subscribe([this, poll] {
            {
                std::lock_guard locker(m_mutex);
                poll->gone = true;
            }
            poll->changed.notify_all();
        });
    }

    Outcome outcome = Outcome::TimedOut;
    {
        std::unique_lock locker(m_mutex);
        poll->changed.wait_for(locker, m_timeout, [&] { return poll->fired || poll->gone || poll->superseded; });
        // Several flags may be set by the time this thread runs; a press of the shortcut wins over
        // the others.
        if (poll->fired)
            outcome = Outcome::AutoLogin;
        else if (poll->gone)
            outcome = Outcome::ClientGone;
        else if (poll->superseded)
            outcome = Outcome::Superseded;
        // Missing when the cap has already pushed this poll out.
        const auto arrival = std::find(m_arrivals.begin(), m_arrivals.end(), poll);
        if (arrival != m_arrivals.end())
            m_arrivals.erase(arrival);
        // A newer poll of the same browser keeps its own entry.
        auto found = m_polls.constFind(bundleIdentifier);
        if (found != m_polls.constEnd() && found.value() == poll)
            m_polls.erase(found);
        --m_waiting;
    }
    return outcome;
}

bool VHAutoLoginPolls::shortcutPressed()
{
    const QString frontmost = m_hotKey.frontmostApplication();
    std::shared_ptr<Poll> poll;
    {
        std::lock_guard locker(m_mutex);
        poll = m_polls.value(frontmost);
        // The table holds no poll under an empty identifier, so an unknown frontmost application
        // wakes nobody.
        if (!poll || frontmost.isEmpty())
            return false;
        poll->fired = true;
        // Taken out now: a second press before the browser polls again finds nothing.
        m_polls.remove(frontmost);
    }
    poll->changed.notify_all();
    return true;
}

void VHAutoLoginPolls::activeApplicationChanged()
{
    // Held from the question to the grab or release, so that a thread with an older answer cannot
    // act after one with a newer answer. It is taken before m_mutex.
    std::lock_guard evaluating(m_evaluateMutex);
    const QString frontmost = m_hotKey.frontmostApplication();
    bool waiting = false;
    {
        std::lock_guard locker(m_mutex);
        waiting = !frontmost.isEmpty() && m_polls.contains(frontmost);
    }
    if (waiting)
        m_hotKey.grab();
    else
        m_hotKey.release();
}

int VHAutoLoginPolls::waitingCount() const
{
    std::lock_guard locker(m_mutex);
    // A poll pushed out at the cap still counts until its thread has left wait(), so this can
    // briefly exceed the cap.
    return m_waiting;
}

bool VHAutoLoginPolls::hasPoll(const QString &bundleIdentifier) const
{
    std::lock_guard locker(m_mutex);
    return m_polls.contains(bundleIdentifier);
}
