#pragma once

#include "VHLoginSource.h"

#include <functional>
#include <mutex>

class VHDatabase;

// The browser-extension side's view of the helper's store and lock. Look-ups are
// answered from one index of the records, built anew only after they change, so
// a request neither walks every record nor waits on the store's lock while a
// reload merges.
class VHStoreLoginSource final : public VHLoginSource
{
    Q_DISABLE_COPY_MOVE(VHStoreLoginSource)

public:
    // `lockState` answers the helper's own lock (any thread). A database
    // missing from its place serves nothing, as if hard-locked.
    VHStoreLoginSource(VHDatabase &store, std::function<VHHelperLockState()> lockState);

    VHHelperLockState lockState() const override;
    void forEachFolderChild(const std::function<void(const VHItemPtr &)> &visit) const override;
    VHItemPtr itemByUuid(const QString &uuid) const override;
    QStringList neverSaveHosts() const override;
    std::shared_ptr<const VHLoginIndex> loginIndex() const override;
    std::shared_ptr<const VHLoginIndex> currentLoginIndex() const override;

private:
    struct Built
    {
        std::shared_ptr<const VHLoginIndex> index;
        quint64 revision = 0;
    };
    Built current() const;

    VHDatabase &m_store;
    const std::function<VHHelperLockState()> m_lockState;
    mutable std::mutex m_indexGuard; // guards m_built: held for a pointer copy
    mutable std::mutex m_buildGuard; // one build at a time
    mutable Built m_built;
};
