#include "VHHostMatcher.h"

#include "VHItemData.h"
#include "VHLoginIndex.h"
#include "VHLoginSource.h"
#include "VHPublicSuffixes.h"
#include "VHUtils.h"

#include <QHash>
#include <QHostAddress>
#include <QUrl>

#include <algorithm>
#include <mutex>

namespace {

using HostKey = VHHostMatcher::HostKey;

// A character outside ASCII that case folding turns into an ASCII one: the long
// s is "s", the Kelvin sign "k", the dotted capital I "i". A host spelt with one
// of them only looks like the ASCII host; it is none of ours.
bool hasAsciiLookAlike(const QString &host)
{
    const QList<uint> points = host.toUcs4();
    return std::any_of(points.begin(), points.end(), [](uint point) {
        return point >= 0x80 && (QChar::toLower(char32_t(point)) < 0x80 || QChar::toCaseFolded(char32_t(point)) < 0x80);
    });
}

bool isNumber(QStringView label)
{
    const bool hex = label.startsWith(u"0x", Qt::CaseInsensitive);
    if (hex)
        label = label.mid(2);
    return !label.isEmpty() && std::all_of(label.begin(), label.end(), [hex](QChar c) {
        return (c >= u'0' && c <= u'9') || (hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
    });
}

// An IP address, or a name a browser reads as one (its last label is a number,
// as in "127.1" or "10.0.0.0x1").
bool isAddress(const QString &host)
{
    return !QHostAddress(host).isNull() || isNumber(QStringView(host).mid(host.lastIndexOf(u'.') + 1));
}

bool isAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

HostKey hostKey(QString host)
{
    if (host.endsWith(u'.'))
        host.chop(1);
    if (host.isEmpty() || host.endsWith(u'.'))
        return {};
    if (isAddress(host)) {
        const QHostAddress address(host);
        return {address.isNull() ? host.toLower() : address.toString(), QString()};
    }
    const bool ascii = isAscii(host);
    if (!ascii && hasAsciiLookAlike(host))
        return {};
    const QByteArray ace = QUrl::toAce(host);
    if (ace.isEmpty())
        return {};
    // Every other mapping (full-width letters, ligatures, ...) also gives a second
    // spelling of an ASCII form: an internationalised host is taken only when its
    // ASCII form reads back as the host itself.
    if (!ascii && QUrl::fromAce(ace) != host.toLower())
        return {};
    return {QString::fromLatin1(ace), QString::fromLatin1(VHPublicSuffixes::registrableDomain(ace))};
}

bool endsWithLabels(const QString &longer, const QString &shorter)
{
    return longer.size() > shorter.size() + 1 && longer.endsWith(shorter) && longer[longer.size() - shorter.size() - 1] == u'.';
}

bool oneSite(const HostKey &a, const HostKey &b)
{
    if (a.host.isEmpty() || b.host.isEmpty())
        return false;
    if (a.site.isEmpty() || b.site.isEmpty())
        return a.host == b.host;
    return a.site == b.site;
}

// One site, and `longer` is `shorter` or below it.
bool atOrBelow(const HostKey &longer, const HostKey &shorter)
{
    return oneSite(longer, shorter) && (longer.host == shorter.host || endsWithLabels(longer.host, shorter.host));
}

HostKey keyOfUrl(const QString &url)
{
    return hostKey(VHUtils::hostNameFromString(url));
}

// Keys of stored URLs, remembered: a walk over thousands of logins per request
// would otherwise parse every stored URL every time. One table for the whole
// process, so that its size does not grow with the number of handler threads;
// walks are serialised by the store's lock, so it is rarely contended. Overlong
// URLs are parsed each time rather than kept.
HostKey storedKey(const QString &url)
{
    constexpr qsizetype MaxRemembered = 50000;
    constexpr qsizetype MaxRememberedLength = 1024;
    if (url.size() > MaxRememberedLength)
        return keyOfUrl(url);
    static std::mutex mutex;
    static QHash<QString, HostKey> remembered;
    {
        std::lock_guard locker(mutex);
        const auto found = remembered.constFind(url);
        if (found != remembered.constEnd())
            return found.value();
    }
    const HostKey key = keyOfUrl(url);
    std::lock_guard locker(mutex);
    if (remembered.size() >= MaxRemembered)
        remembered.clear();
    remembered.insert(url, key);
    return key;
}

HostKey storedKey(const QJsonValue &value)
{
    return value.isString() ? storedKey(value.toString()) : HostKey();
}

// Not remembered: a submitted URL is the request's, not one of ours.
HostKey submittedKey(const VHItemPtr &submitted)
{
    const QJsonValue url = submitted->field(VHItemData::Url);
    return url.isString() ? keyOfUrl(url.toString()) : HostKey();
}

} // namespace

VHHostMatcher::HostKey VHHostMatcher::keyOfHost(const QString &host)
{
    return hostKey(host);
}

VHHostMatcher::HostKey VHHostMatcher::keyOfStoredUrl(const QJsonValue &url)
{
    return storedKey(url);
}

bool VHHostMatcher::offers(const HostKey &page, const HostKey &stored)
{
    return atOrBelow(page, stored) || atOrBelow(stored, page);
}

QJsonValue VHHostMatcher::storedUrl(const VHItemPtr &item)
{
    const QJsonObject data = item->data();
    const QJsonValue fields = data.value(VHItemData::Fields);
    return fields.isUndefined() ? data.value(VHItemData::Url) : fields.toObject().value(VHItemData::Url);
}

bool VHHostMatcher::isWebLogin(const VHItemPtr &item)
{
    return item && item->type() == WebLoginType;
}

bool VHHostMatcher::hostsMatch(const QString &pageHost, const QString &storedHost)
{
    const HostKey page = hostKey(pageHost);
    const HostKey stored = hostKey(storedHost);
    return atOrBelow(page, stored) || atOrBelow(stored, page);
}

bool VHHostMatcher::isSameSite(const QString &submittedHost, const QString &storedHost)
{
    return atOrBelow(hostKey(submittedHost), hostKey(storedHost));
}

VHItemList VHHostMatcher::matchingItems(const VHLoginSource &source, const QString &pageHost)
{
    const HostKey page = hostKey(pageHost);
    if (page.host.isEmpty())
        return {};
    return source.loginIndex()->matchingItems(page);
}

VHItemList VHHostMatcher::matchingItems(const VHLoginIndex &index, const QString &pageHost)
{
    const HostKey page = hostKey(pageHost);
    if (page.host.isEmpty())
        return {};
    return index.matchingItems(page);
}

bool VHHostMatcher::isHostBlacklisted(const VHLoginSource &source, const VHItemPtr &submitted)
{
    const HostKey host = submittedKey(submitted);
    if (host.host.isEmpty())
        return false;
    const QStringList hosts = source.neverSaveHosts();
    return std::any_of(hosts.begin(), hosts.end(),
                       [&](const QString &neverSave) { return hostKey(neverSave).host == host.host; });
}

bool VHHostMatcher::shouldSave(const VHLoginSource &source, const VHItemPtr &submitted)
{
    if (isHostBlacklisted(source, submitted))
        return false;
    const HostKey host = submittedKey(submitted);
    const QJsonValue username = submitted->field(VHItemData::Username);
    bool known = false;
    source.forEachFolderChild([&](const VHItemPtr &item) {
        if (known || !isWebLogin(item))
            return;
        if (atOrBelow(host, storedKey(item->field(VHItemData::Url))) && item->field(VHItemData::Username) == username)
            known = true;
    });
    return !known;
}

VHItemPtr VHHostMatcher::itemToUpdate(const VHLoginSource &source, const VHItemPtr &submitted)
{
    if (isHostBlacklisted(source, submitted))
        return nullptr;
    const HostKey host = submittedKey(submitted);
    const QJsonValue username = submitted->field(VHItemData::Username);
    const QJsonValue password = submitted->field(VHItemData::Password);
    VHItemPtr found;
    source.forEachFolderChild([&](const VHItemPtr &item) {
        if (found || !isWebLogin(item))
            return;
        if (atOrBelow(host, storedKey(item->field(VHItemData::Url))) && item->field(VHItemData::Username) == username
            && item->field(VHItemData::Password) != password)
            found = item;
    });
    return found;
}
