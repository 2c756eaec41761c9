#include "VHStoreLoginSource.h"

#include "VHDatabase.h"
#include "VHLoginIndex.h"

VHStoreLoginSource::VHStoreLoginSource(VHDatabase &store, std::function<VHHelperLockState()> lockState)
    : m_store(store)
    , m_lockState(std::move(lockState))
{
}

VHHelperLockState VHStoreLoginSource::lockState() const
{
    const VHHelperLockState state = m_lockState();
    if (state != VHHelperLockState::Unlocked || !m_store.isPackageMissing())
        return state;
    // The database is gone from its place (moved away, say) and the store has
    // not told yet: nothing leaves from what it still holds in memory, and it
    // looks at once, in case no watch told it.
    if (m_store.state() != VHDatabaseStateDeleted)
        m_store.updateCache();
    return VHHelperLockState::Hardlocked;
}

void VHStoreLoginSource::forEachFolderChild(const std::function<void(const VHItemPtr &)> &visit) const
{
    std::lock_guard locked(m_store);
    const VHItemList folders = m_store.folderItems();
    for (const VHItemPtr &folder : folders) {
        for (const VHItemPtr &child : folder->childItems())
            visit(child);
    }
}

VHItemPtr VHStoreLoginSource::itemByUuid(const QString &uuid) const
{
    if (uuid.isEmpty())
        return nullptr;
    return current().index->itemByUuid(uuid);
}

QStringList VHStoreLoginSource::neverSaveHosts() const
{
    QStringList hosts;
    const std::optional<QList<VHHostItemPtr>> items = m_store.hostItems();
    if (!items)
        return hosts;
    for (const VHHostItemPtr &item : *items) {
        if (item->type() == VHHostItemTypeBlacklisted)
            hosts.append(item->host());
    }
    return hosts;
}

std::shared_ptr<const VHLoginIndex> VHStoreLoginSource::loginIndex() const
{
    return current().index;
}

std::shared_ptr<const VHLoginIndex> VHStoreLoginSource::currentLoginIndex() const
{
    std::lock_guard guard(m_indexGuard);
    return m_built.revision == m_store.recordsRevision() ? m_built.index : nullptr;
}

VHStoreLoginSource::Built VHStoreLoginSource::current() const
{
    const auto fresh = [this](const Built &built) { return built.index && built.revision == m_store.recordsRevision(); };
    {
        std::lock_guard guard(m_indexGuard);
        if (fresh(m_built))
            return m_built;
    }
    // Requests that find the index stale wait for one build rather than each
    // making their own.
    std::lock_guard building(m_buildGuard);
    {
        std::lock_guard guard(m_indexGuard);
        if (fresh(m_built))
            return m_built;
    }
    // Under the store's lock only the pointers are copied; the addresses are read
    // after it is released (records are thread-safe). A change made meanwhile
    // moves the revision on, and the next request builds again.
    Built built;
    VHItemList folders;
    VHItemList children;
    {
        std::lock_guard locked(m_store);
        built.revision = m_store.recordsRevision();
        folders = m_store.folderItems();
        for (const VHItemPtr &folder : std::as_const(folders))
            children.append(folder->childItems());
    }
    built.index = std::make_shared<const VHLoginIndex>(folders, children);
    std::lock_guard guard(m_indexGuard);
    m_built = built;
    return built;
}
