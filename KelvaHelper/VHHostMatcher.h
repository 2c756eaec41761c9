#pragma once

#include "VHItem.h"

class VHLoginSource;

// Which stored web logins belong to a web site. Hosts are compared on whole DNS
// labels and without regard to letter case, so that a page on "evilbank.com" or
// "bank.com.evil.net" is never taken for "bank.com".
class VHHostMatcher final
{
public:
    VHHostMatcher() = delete;

    static constexpr qint64 WebLoginType = 1001;

    // Logins offered to a page: the hosts are equal, or one ends with "." followed
    // by the other ("login.bank.com" and "bank.com", either way round). An empty
    // host, or ".", matches nothing.
    static bool hostsMatch(const QString &pageHost, const QString &storedHost);

    // A login submitted on `submittedHost` concerns a stored login of `storedHost`
    // only when the two are equal or the submitted host ends with "." followed by
    // the stored one.
    static bool isSameSite(const QString &submittedHost, const QString &storedHost);

    // The untrashed web logins whose "url" host matches the host of a page, in the
    // source's walk order. A login without a "fields" entry is read from its data.
    static VHItemList matchingItems(const VHLoginSource &source, const QString &pageHost);

    // The submitted login's host is one the user never wants saved.
    static bool isHostBlacklisted(const VHLoginSource &source, const VHItemPtr &submitted);

    // Offer to save: not blacklisted, and no web login of the same site (trashed
    // ones count) has the submitted user name.
    static bool shouldSave(const VHLoginSource &source, const VHItemPtr &submitted);

    // Offer to update: the first web login of the same site with the submitted user
    // name and another password; null when there is none or the host is blacklisted.
    static VHItemPtr itemToUpdate(const VHLoginSource &source, const VHItemPtr &submitted);
};
