/*
 * Keeps a flag and a table of notifiers under one mutex. Cancelling sets the flag and runs and
 * empties the table; subscribing adds to it, or runs the notifier straight away if the flag is
 * set. A Subscription holds a weak reference and an id, and takes its notifier out of the table
 * when it is destroyed or assigned over.
 */
#include "VHCancellation.h"

std::shared_ptr<VHCancellation> VHCancellation::create()
{
    // The constructor is private, which rules out make_shared; a shared owner is needed for
    // weak_from_this() in subscribe().
    return std::shared_ptr<VHCancellation>(new VHCancellation());
}

void VHCancellation::cancel()
{
    std::lock_guard locker(m_mutex);
    if (m_cancelled)
        return;
    m_cancelled = true;
    // Called under the lock, so that a Subscription that is being destroyed on
    // another thread waits until its notifier has returned.
    for (auto &[id, notifier] : m_notifiers)
        notifier();
    m_notifiers.clear();
}

bool VHCancellation::isCancelled() const
{
    std::lock_guard locker(m_mutex);
    return m_cancelled;
}

VHCancellation::Subscription VHCancellation::subscribe(std::function<void()> notifier)
{
    std::unique_lock locker(m_mutex);
    if (m_cancelled) {
        // Unlocked first, so the notifier may call back into this object. The empty Subscription
        // returned has nothing to remove.
        locker.unlock();
        notifier();
        return {};
    }
    // Ids start at 1, which leaves 0 to mark an empty Subscription.
    const quint64 id = m_nextId++;
    m_notifiers.emplace(id, std::move(notifier));
    return Subscription(weak_from_this(), id);
}

void VHCancellation::unsubscribe(quint64 id)
{
    std::lock_guard locker(m_mutex);
    // Does nothing when cancel() has already emptied the table.
    m_notifiers.erase(id);
}

VHCancellation::Subscription::Subscription(std::weak_ptr<VHCancellation> owner, quint64 id)
    : m_owner(std::move(owner))
    , m_id(id)
{
}

VHCancellation::Subscription::Subscription(Subscription &&other) noexcept
    : m_owner(std::move(other.m_owner))
    , m_id(other.m_id)
{
    // Without this, the moved-from object's destructor would remove the notifier that now belongs
    // to this one.
    other.m_id = 0;
}

VHCancellation::Subscription &VHCancellation::Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        // Drops the notifier held so far before taking over the other's.
        reset();
        m_owner = std::move(other.m_owner);
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

VHCancellation::Subscription::~Subscription()
{
    reset();
}

void VHCancellation::Subscription::reset()
{
    if (m_id == 0)
        return;
    // If the owner is gone, its notifiers went with it.
    if (auto owner = m_owner.lock())
        owner->unsubscribe(m_id);
    m_id = 0;
    m_owner.reset();
}
