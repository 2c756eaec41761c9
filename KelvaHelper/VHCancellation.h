#pragma once

#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

// A one-way signal that a piece of work is no longer wanted, such as a browser
// request whose client went away. Waiters subscribe a notifier; cancel() calls
// every notifier once. Thread-safe.
//
// Lock order: never subscribe or let a Subscription die while holding a mutex
// that your notifier takes, since cancel() calls notifiers under its own lock.
class VHCancellation final : public std::enable_shared_from_this<VHCancellation>
{
public:
    class Subscription
    {
    public:
        Subscription() = default;
        Subscription(Subscription &&other) noexcept;
        Subscription &operator=(Subscription &&other) noexcept;
        ~Subscription();
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;

    private:
        friend class VHCancellation;
        Subscription(std::weak_ptr<VHCancellation> owner, quint64 id);
        void reset();
        std::weak_ptr<VHCancellation> m_owner;
        quint64 m_id = 0;
    };

    static std::shared_ptr<VHCancellation> create();

    void cancel();
    bool isCancelled() const;

    // Calls `notifier` once when cancelled, or at once (on this thread) when it
    // already is. The notifier must be short: it runs on the cancelling thread.
    [[nodiscard]] Subscription subscribe(std::function<void()> notifier);

private:
    VHCancellation() = default;
    void unsubscribe(quint64 id);

    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    quint64 m_nextId = 1;
    std::map<quint64, std::function<void()>> m_notifiers;
};
