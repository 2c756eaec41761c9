/*
 * Carries one answer from whichever thread ends an interaction to the request thread waiting for
 * it. The three finish calls meet in end(), which stores a result under the mutex and notifies the
 * waiter. Mode and updateable item share that mutex; host name and savable item are const and need
 * no lock.
 */
#include "VHInteraction.h"

VHInteraction::VHInteraction(VHHelperWindowMode mode, const QString &hostName, const VHItemPtr &savableItem)
    : m_hostName(hostName)
    , m_savableItem(savableItem)
    , m_mode(mode)
{
}

VHHelperWindowMode VHInteraction::mode() const
{
    std::lock_guard locker(m_mutex);
    return m_mode;
}

void VHInteraction::setMode(VHHelperWindowMode mode)
{
    std::lock_guard locker(m_mutex);
    m_mode = mode;
}

VHItemPtr VHInteraction::updateableItem() const
{
    std::lock_guard locker(m_mutex);
    return m_updateableItem;
}

void VHInteraction::setUpdateableItem(const VHItemPtr &item)
{
    std::lock_guard locker(m_mutex);
    m_updateableItem = item;
}

void VHInteraction::finish()
{
    end({});
}

void VHInteraction::finishWithItem(const VHItemPtr &item)
{
    end({item, std::nullopt});
}

void VHInteraction::finishWithItems(const VHItemList &items)
{
    end({nullptr, items});
}

// Flag and result change in one locked section, so a waiter that sees m_finished also finds the
// answer. After finishWithItem(a), a later finish() returns early and result() still holds a.
void VHInteraction::end(VHInteractionResult result)
{
    {
        std::lock_guard locker(m_mutex);
        if (m_finished)
            return;
        m_finished = true;
        m_result = std::move(result);
    }
    m_changed.notify_all();
}

bool VHInteraction::isFinished() const
{
    std::lock_guard locker(m_mutex);
    return m_finished;
}

VHInteractionResult VHInteraction::result() const
{
    std::lock_guard locker(m_mutex);
    return m_result;
}

// A wake alone yields false. m_woken is never cleared, so a wake() that comes before the wait is
// not lost.
bool VHInteraction::waitUntilFinished(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock locker(m_mutex);
    m_changed.wait_until(locker, deadline, [this] { return m_finished || m_woken; });
    return m_finished;
}

void VHInteraction::wake()
{
    {
        std::lock_guard locker(m_mutex);
        m_woken = true;
    }
    m_changed.notify_all();
}
