#include "VHHostMatcher.h"

#include "VHLoginSource.h"
#include "VHUtils.h"

#include <QHash>

#include <mutex>

namespace {

const QString UrlKey = QStringLiteral("url");
const QString UsernameKey = QStringLiteral("username");
const QString PasswordKey = QStringLiteral("password");
const QString FieldsKey = QStringLiteral("fields");

// The comparable form of a host: its trailing root dot dropped ("bank.com." is
// "bank.com"); null for no host.
QString normalised(const QString &host)
{
    if (host.endsWith(u'.'))
        return host.chopped(1);
    return host;
}

bool endsWithLabels(const QString &longer, const QString &shorter)
{
    return longer.size() > shorter.size() + 1 && longer.endsWith(shorter, Qt::CaseInsensitive)
        && longer[longer.size() - shorter.size() - 1] == u'.';
}

QString parsedHost(const QString &url)
{
    return normalised(VHUtils::hostNameFromString(url));
}

// Host names of stored URLs, remembered: a walk over thousands of logins per
// request would otherwise parse every stored URL every time. One table for the
// whole process, so that its size does not grow with the number of handler
// threads; walks are serialised by the store's lock, so it is rarely contended.
// Overlong URLs are parsed each time rather than kept.
QString hostOfUrl(const QString &url)
{
    constexpr qsizetype MaxRemembered = 50000;
    constexpr qsizetype MaxRememberedLength = 1024;
    if (url.size() > MaxRememberedLength)
        return parsedHost(url);
    static std::mutex mutex;
    static QHash<QString, QString> remembered;
    {
        std::lock_guard locker(mutex);
        const auto found = remembered.constFind(url);
        if (found != remembered.constEnd())
            return found.value();
    }
    const QString host = parsedHost(url);
    std::lock_guard locker(mutex);
    if (remembered.size() >= MaxRemembered)
        remembered.clear();
    remembered.insert(url, host);
    return host;
}

QString hostOfUrlValue(const QJsonValue &value)
{
    return value.isString() ? hostOfUrl(value.toString()) : QString();
}

// Not remembered: a submitted URL is the request's, not one of ours.
QString submittedHost(const VHItemPtr &submitted)
{
    const QJsonValue url = submitted->field(UrlKey);
    return url.isString() ? parsedHost(url.toString()) : QString();
}

bool isWebLogin(const VHItemPtr &item)
{
    return item && item->type() == VHHostMatcher::WebLoginType;
}

} // namespace

bool VHHostMatcher::hostsMatch(const QString &pageHost, const QString &storedHost)
{
    const QString page = normalised(pageHost);
    const QString stored = normalised(storedHost);
    if (page.isEmpty() || stored.isEmpty())
        return false;
    return page.compare(stored, Qt::CaseInsensitive) == 0 || endsWithLabels(page, stored)
        || endsWithLabels(stored, page);
}

bool VHHostMatcher::isSameSite(const QString &submittedHost, const QString &storedHost)
{
    const QString submitted = normalised(submittedHost);
    const QString stored = normalised(storedHost);
    if (submitted.isEmpty() || stored.isEmpty())
        return false;
    return submitted.compare(stored, Qt::CaseInsensitive) == 0 || endsWithLabels(submitted, stored);
}

VHItemList VHHostMatcher::matchingItems(const VHLoginSource &source, const QString &pageHost)
{
    VHItemList result;
    const QString page = normalised(pageHost);
    if (page.isEmpty())
        return result;
    source.forEachFolderChild([&](const VHItemPtr &item) {
        if (!isWebLogin(item) || item->dateTrashed() != 0)
            return;
        const QJsonObject data = item->data();
        const QJsonValue fields = data.value(FieldsKey);
        const QJsonValue url = fields.isUndefined() ? data.value(UrlKey) : fields.toObject().value(UrlKey);
        if (hostsMatch(page, hostOfUrlValue(url)))
            result.append(item);
    });
    return result;
}

bool VHHostMatcher::isHostBlacklisted(const VHLoginSource &source, const VHItemPtr &submitted)
{
    const QString host = submittedHost(submitted);
    if (host.isEmpty())
        return false;
    const QStringList hosts = source.neverSaveHosts();
    return std::any_of(hosts.begin(), hosts.end(), [&](const QString &neverSave) {
        return normalised(neverSave).compare(host, Qt::CaseInsensitive) == 0;
    });
}

bool VHHostMatcher::shouldSave(const VHLoginSource &source, const VHItemPtr &submitted)
{
    if (isHostBlacklisted(source, submitted))
        return false;
    const QString host = submittedHost(submitted);
    const QJsonValue username = submitted->field(UsernameKey);
    bool known = false;
    source.forEachFolderChild([&](const VHItemPtr &item) {
        if (known || !isWebLogin(item))
            return;
        if (isSameSite(host, hostOfUrlValue(item->field(UrlKey))) && item->field(UsernameKey) == username)
            known = true;
    });
    return !known;
}

VHItemPtr VHHostMatcher::itemToUpdate(const VHLoginSource &source, const VHItemPtr &submitted)
{
    if (isHostBlacklisted(source, submitted))
        return nullptr;
    const QString host = submittedHost(submitted);
    const QJsonValue username = submitted->field(UsernameKey);
    const QJsonValue password = submitted->field(PasswordKey);
    VHItemPtr found;
    source.forEachFolderChild([&](const VHItemPtr &item) {
        if (found || !isWebLogin(item))
            return;
        if (isSameSite(host, hostOfUrlValue(item->field(UrlKey))) && item->field(UsernameKey) == username
            && item->field(PasswordKey) != password)
            found = item;
    });
    return found;
}
