#pragma once

#include "VHItem.h"

#include <QStringList>

#include <functional>
#include <memory>

class VHLoginIndex;

// The helper's own lock over the store: logins leave the helper only while it is
// unlocked; a soft lock keeps the store loaded behind the helper's lock screen.
enum class VHHelperLockState : quint64 {
    Hardlocked = 0,
    Softlocked = 1,
    Unlocked = 3,
};

// What the browser-extension side of the helper reads of the store. The store's
// adapter implements it; tests fill a fake. Every call may come from any thread.
class VHLoginSource
{
public:
    virtual ~VHLoginSource() = default;

    virtual VHHelperLockState lockState() const = 0;

    // Calls `visit` for each direct child of each folder, folder by folder in the
    // store's order, trashed items included, all under the store's lock (so the
    // visitor must be quick and must not call back into the store). Items are
    // thread-safe records: the visitor may keep the pointers it is given.
    virtual void forEachFolderChild(const std::function<void(const VHItemPtr &)> &visit) const = 0;

    // A folder, or a direct child of a folder, with exactly this uuid; null when none.
    virtual VHItemPtr itemByUuid(const QString &uuid) const = 0;

    // The folders and their children as they stand, indexed for look-ups. This one
    // walks the source on every call; a source whose records change rarely keeps
    // one index until they do.
    virtual std::shared_ptr<const VHLoginIndex> loginIndex() const;
    // The index kept for the records as they stand, without building one: null
    // when one would have to be built first (and for a source that keeps none).
    virtual std::shared_ptr<const VHLoginIndex> currentLoginIndex() const { return nullptr; }

    // The hosts on which the user chose never to save a login, as stored.
    virtual QStringList neverSaveHosts() const = 0;
};
