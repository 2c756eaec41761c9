#pragma once

#include "VHHostMatcher.h"
#include "VHItem.h"

#include <QHash>

#include <memory>

// The store's folders and their direct children as the browser-extension side
// looks them up: by uuid, and the untrashed web logins by the site and host of
// their address. Built once from a walk, then read by any number of request
// threads without the store's lock. The records are the store's own: an index is
// current until the store's records change, and is then built anew.
class VHLoginIndex final
{
    Q_DISABLE_COPY_MOVE(VHLoginIndex)

public:
    // `children` are the folders' direct children in the store's walk order.
    VHLoginIndex(const VHItemList &folders, const VHItemList &children);

    // What a walk over every login would offer a page of this host, in walk order.
    VHItemList matchingItems(const VHHostMatcher::HostKey &page) const;
    // A folder, or a direct child of a folder; null when none.
    VHItemPtr itemByUuid(const QString &uuid) const;

private:
    struct Login
    {
        VHItemPtr item;
        VHHostMatcher::HostKey key;
    };
    QList<Login> m_logins; // in walk order
    // Positions in m_logins, ascending. By the stored host itself; and by the
    // stored host and each of its parent domains down to its registrable domain,
    // which is where the pages it is offered to lie below.
    QHash<QString, QList<qsizetype>> m_byHost;
    QHash<QString, QList<qsizetype>> m_atOrBelow;
    QHash<QString, VHItemPtr> m_byUuid;
};
