#pragma once

#include "VHLoginSource.h"

class VHDatabase;
class VHHelperLock;

// The browser-extension side's view of the helper's store and lock.
class VHStoreLoginSource final : public VHLoginSource
{
    Q_DISABLE_COPY_MOVE(VHStoreLoginSource)

public:
    VHStoreLoginSource(VHDatabase &store, const VHHelperLock &lock);

    VHHelperLockState lockState() const override;
    void forEachFolderChild(const std::function<void(const VHItemPtr &)> &visit) const override;
    VHItemPtr itemByUuid(const QString &uuid) const override;
    QStringList neverSaveHosts() const override;

private:
    VHDatabase &m_store;
    const VHHelperLock &m_lock;
};
