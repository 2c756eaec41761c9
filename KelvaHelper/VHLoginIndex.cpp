#include "VHLoginIndex.h"

#include <algorithm>

namespace {

// "a.b.example.com" -> "b.example.com"; a single label gives itself.
QStringView parentDomain(QStringView host)
{
    const qsizetype dot = host.indexOf(u'.');
    return dot < 0 ? host : host.mid(dot + 1);
}

} // namespace

VHLoginIndex::VHLoginIndex(const VHItemList &folders, const VHItemList &children)
{
    m_byUuid.reserve(folders.size() + children.size());
    for (const VHItemPtr &folder : folders)
        m_byUuid.insert(folder->uuid(), folder);
    for (const VHItemPtr &child : children) {
        // The first of a uuid wins, as a walk would find it first.
        if (!m_byUuid.contains(child->uuid()))
            m_byUuid.insert(child->uuid(), child);
        if (!VHHostMatcher::isWebLogin(child) || child->dateTrashed() != 0)
            continue;
        const VHHostMatcher::HostKey key = VHHostMatcher::keyOfStoredUrl(VHHostMatcher::storedUrl(child));
        if (key.host.isEmpty())
            continue;
        const qsizetype position = m_logins.size();
        m_logins.append({child, key});
        m_byHost[key.host].append(position);
        // A host without a registrable domain is only ever its own site.
        if (key.site.isEmpty())
            continue;
        for (QStringView domain = key.host;; domain = parentDomain(domain)) {
            m_atOrBelow[domain.toString()].append(position);
            if (domain.size() <= key.site.size())
                break;
        }
    }
}

VHItemList VHLoginIndex::matchingItems(const VHHostMatcher::HostKey &page) const
{
    // The logins stored for the page's host or below it, and those stored for a
    // parent domain of it within its registrable domain.
    QList<qsizetype> positions;
    if (page.site.isEmpty()) {
        positions = m_byHost.value(page.host);
    } else {
        positions = m_atOrBelow.value(page.host);
        for (QStringView domain = page.host; domain.size() > page.site.size();) {
            domain = parentDomain(domain);
            positions.append(m_byHost.value(domain.toString()));
        }
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    }
    VHItemList result;
    for (const qsizetype position : std::as_const(positions)) {
        const Login &login = m_logins.at(position);
        if (VHHostMatcher::offers(page, login.key))
            result.append(login.item);
    }
    return result;
}

VHItemPtr VHLoginIndex::itemByUuid(const QString &uuid) const
{
    return m_byUuid.value(uuid);
}
