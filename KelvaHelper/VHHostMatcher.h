#pragma once

#include "VHItem.h"

class VHLoginIndex;
class VHLoginSource;

// Which stored web logins belong to a web site. Two hosts are one site only when
// they share a registrable domain (a public suffix plus one label, from the Public
// Suffix List) and one is the other or ends with "." and the other, on whole DNS
// labels. A host with no registrable domain (a public suffix such as "com" or
// "co.uk", a single label such as "nas", an IP address) is only ever its very own
// site, so that a page on "www.com" or "co.uk" is never offered every login under
// that suffix. Hosts are compared in their ASCII (punycode) form without regard to
// letter case; a host with a look-alike character that only case folding or
// mapping would turn into another (the long s, the Kelvin sign) matches nothing.
class VHHostMatcher final
{
public:
    VHHostMatcher() = delete;

    static constexpr qint64 WebLoginType = 1001;

    // A host as the matching compares it: `host` in ASCII (punycode) and lower
    // case, without a trailing root dot; `site` its registrable domain, empty when
    // it has none. An empty `host` matches nothing.
    struct HostKey
    {
        QString host;
        QString site;
    };
    static HostKey keyOfHost(const QString &host);
    // The key of a stored login's "url" value (remembered between calls).
    static HostKey keyOfStoredUrl(const QJsonValue &url);
    // A page of host `page` is offered a login stored for `stored`.
    static bool offers(const HostKey &page, const HostKey &stored);
    // A web login's "url", from its "fields" when it has them, else from its data.
    static QJsonValue storedUrl(const VHItemPtr &item);
    static bool isWebLogin(const VHItemPtr &item);

    // Logins offered to a page: one site, and either host is the other or below it
    // ("login.bank.com" and "bank.com", either way round). An empty host, or ".",
    // matches nothing.
    static bool hostsMatch(const QString &pageHost, const QString &storedHost);

    // A login submitted on `submittedHost` concerns a stored login of `storedHost`
    // only when the two are one site and the submitted host is the stored one or
    // below it.
    static bool isSameSite(const QString &submittedHost, const QString &storedHost);

    // The untrashed web logins whose "url" host matches the host of a page, in the
    // source's walk order. A login without a "fields" entry is read from its data.
    // Answered from the source's login index.
    static VHItemList matchingItems(const VHLoginSource &source, const QString &pageHost);
    // The same, from `index`.
    static VHItemList matchingItems(const VHLoginIndex &index, const QString &pageHost);

    // The submitted login's host is one the user never wants saved.
    static bool isHostBlacklisted(const VHLoginSource &source, const VHItemPtr &submitted);

    // Offer to save: not blacklisted, and no web login of the same site (trashed
    // ones count) has the submitted user name.
    static bool shouldSave(const VHLoginSource &source, const VHItemPtr &submitted);

    // Offer to update: the first web login of the same site with the submitted user
    // name and another password; null when there is none or the host is blacklisted.
    static VHItemPtr itemToUpdate(const VHLoginSource &source, const VHItemPtr &submitted);
};
