#include "VHStoreLoginSource.h"

#include "VHDatabase.h"
#include "VHHelperLock.h"

#include <mutex>

VHStoreLoginSource::VHStoreLoginSource(VHDatabase &store, const VHHelperLock &lock)
    : m_store(store)
    , m_lock(lock)
{
}

VHHelperLockState VHStoreLoginSource::lockState() const
{
    return m_lock.lockState();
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
    std::lock_guard locked(m_store);
    return m_store.itemWithUID(uuid);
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
