/*
 * Turns an extension's request into a JSON answer: it checks the version and the types of the
 * values it reads, then routes by command name. answerAtOnce serves look-ups from an index that
 * already exists and returns nothing when it can't; handleRequest covers all commands and may hand
 * off to a window or wait on a poll. A malformed request gets resultCode 400. A locked helper, a
 * missing item or a version mismatch still gets 200, with the result left out. Windows can outlast
 * an unlocked state, so the lock is checked again after a hand-off returns, before items go into
 * the reply.
 */
#include "VHRequestDispatcher.h"

#include "Defaults.h"
#include "VHAutoLoginPolls.h"
#include "VHClock.h"
#include "VHHostMatcher.h"
#include "VHInteractionHandOff.h"
#include "VHItemData.h"
#include "VHJson.h"
#include "VHLoginIndex.h"
#include "VHLoginSource.h"
#include "VHPasswordHistory.h"
#include "VHSettingsKeys.h"
#include "VHUtils.h"

#include <QJsonArray>

namespace {

QJsonObject answer(int status)
{
    return QJsonObject {{QStringLiteral("resultCode"), status}};
}

QJsonObject badRequest()
{
    return answer(400);
}

// An integer the way extensions send it: a number, or a numeric string whose
// leading digits count ("2", " 2", "2.0"); anything else, a number out of range
// included, reads 0.
qint64 integerValue(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isDouble())
        return VHJson::integer(object, key);
    // A boolean is taken as well: true reads 1.
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (!value.isString())
        return 0;
    const QString text = value.toString().trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    qint64 result = 0;
    // The bound is tested before each digit, so at most 9,999,999,999 can result, which fits
    // easily in 64 bits. Digits after that are ignored: "12345678901" reads 1234567890. The loop
    // also ends at the first character that is no digit, so "2.0" reads 2.
    for (; i < text.size() && text[i].isDigit() && result < 1'000'000'000; ++i)
        result = result * 10 + text[i].digitValue();
    return negative ? -result : result;
}

// A key that is present must have the expected type; absent reads as `fallback`.
bool readString(const QJsonObject &object, const QString &key, QString *out)
{
    const QJsonValue value = object.value(key);
    // Absent leaves *out as the caller set it, which is how a default is given. A JSON null is not
    // absent: it fails the string test below and the request is answered with 400.
    if (value.isUndefined())
        return true;
    if (!value.isString())
        return false;
    *out = value.toString();
    return true;
}

// Works as readString does, for objects. `present` is set before the type is checked, so it is
// true even for a value that is then refused.
bool readObject(const QJsonObject &object, const QString &key, QJsonObject *out, bool *present = nullptr)
{
    const QJsonValue value = object.value(key);
    if (present)
        *present = !value.isUndefined();
    if (value.isUndefined())
        return true;
    if (!value.isObject())
        return false;
    *out = value.toObject();
    return true;
}

} // namespace

// The source, hand-off and polls are held by reference and must outlive the dispatcher. The
// setting is wrapped in a function rather than read here, so a change to it counts from the next
// submitted login on.
VHRequestDispatcher::VHRequestDispatcher(const VHLoginSource &source, VHInteractionHandOff &handOff,
                                         VHAutoLoginPolls &polls)
    : m_source(source)
    , m_handOff(handOff)
    , m_polls(polls)
    , m_askToSave([] { return Defaults::standard().boolValue(VHSettingsKeys::AutomaticallyAskToSavePasswords); })
{
}

// A soft lock counts as locked here, although the store is still loaded.
bool VHRequestDispatcher::isUnlocked() const
{
    return m_source.lockState() == VHHelperLockState::Unlocked;
}

QJsonObject VHRequestDispatcher::handleRequest(const std::optional<QJsonObject> &request,
                                               const std::shared_ptr<VHCancellation> &clientGone)
{
    if (!request)
        return badRequest();
    const QJsonValue commandValue = request->value(QStringLiteral("command"));
    if (!commandValue.isString())
        return badRequest();
    const QString command = commandValue.toString();
    const qint64 version = integerValue(*request, QStringLiteral("protocolVersion"));

    // A missing version reads 0 and so counts as an outdated extension, as 1 does; 3 means the
    // application is the older side. This test comes before the routing, so an unknown command of
    // another version opens the mismatch window instead of getting 400.
    if (command != u"waitCommand" && version != ProtocolVersion) {
        const auto mode = version < ProtocolVersion ? VHHelperWindowMode::ExtensionOutdated
                                                    : VHHelperWindowMode::ApplicationOutdated;
        m_handOff.openWithMode(mode, QString(), nullptr, clientGone);
        return answer(200);
    }

    if (command == u"openHelperWindow")
        return openHelperWindow(*request, clientGone);
    // When asking is turned off the submission is dropped unread, so even a malformed one gets
    // 200. Otherwise it shares openHelperWindow, where the item's content, not the command,
    // decides what opens.
    if (command == u"loginSubmitted")
        return m_askToSave() ? openHelperWindow(*request, clientGone) : answer(200);
    if (command == u"getItemsForURL")
        return getItemsForUrl(*request, clientGone);
    if (command == u"waitCommand")
        return waitCommand(*request, clientGone);
    if (command == u"getItemByUuid")
        return getItemByUuid(*request);
    return badRequest();
}

std::optional<QJsonObject> VHRequestDispatcher::answerAtOnce(const QJsonObject &request)
{
    // Only the look-ups, of this protocol's version, while unlocked: every other
    // request may open a window or wait, and so may a look-up while locked.
    const QString command = request.value(QStringLiteral("command")).toString();
    const bool byUrl = command == u"getItemsForURL";
    if ((!byUrl && command != u"getItemByUuid")
        || integerValue(request, QStringLiteral("protocolVersion")) != ProtocolVersion || !isUnlocked())
        return std::nullopt;
    // The shared pointer keeps this index alive until the reply is built, even if the source
    // replaces it meanwhile.
    const std::shared_ptr<const VHLoginIndex> index = m_source.currentLoginIndex();
    if (!index)
        return std::nullopt; // to be built first: not on the server's I/O thread
    QString text;
    // A wrong type is answered here rather than passed on, with the same 400 that handleRequest
    // would give.
    if (!readString(request, byUrl ? QStringLiteral("url") : QStringLiteral("uuid"), &text))
        return badRequest();
    QJsonObject reply = answer(200);
    if (byUrl) {
        QJsonArray items;
        for (const VHItemPtr &item : VHHostMatcher::matchingItems(*index, VHUtils::hostNameFromString(text)))
            items.append(item->toDictionary());
        // The array is inserted even when nothing matched, so the extension gets an empty list
        // rather than no "items" key.
        reply.insert(QStringLiteral("items"), items);
    } else if (!text.isEmpty()) {
        if (const VHItemPtr item = index->itemByUuid(text))
            reply.insert(QStringLiteral("item"), item->toDictionary());
    }
    return reply;
}

// The submitted fields decide between three cases. A host and a username make a login to offer for
// saving. Just one of them is answered with 200 and no window. Neither means the user is to choose
// a login for the page in "url".
QJsonObject VHRequestDispatcher::openHelperWindow(const QJsonObject &request,
                                                  const std::shared_ptr<VHCancellation> &clientGone)
{
    QJsonObject item;
    QJsonObject data;
    QJsonObject fields;
    // An absent object stays empty and the next read then finds nothing in it, so a request
    // without "item" passes all three checks and ends in the choose case.
    if (!readObject(request, QStringLiteral("item"), &item) || !readObject(item, QStringLiteral("data"), &data)
        || !readObject(data, VHItemData::Fields, &fields))
        return badRequest();

    const QJsonValue url = fields.value(VHItemData::Url);
    const QString host = url.isString() ? VHUtils::hostNameFromString(url.toString()) : QString();
    const bool hasUsername = fields.value(VHItemData::Username).isString();

    // The test is for null, not empty: a url that is missing or not a string leaves the host null.
    if (!host.isNull() && hasUsername) {
        // The hand-off's result is not used: the extension gets a plain 200 whatever comes of the
        // offer.
        m_handOff.openWithMode(VHHelperWindowMode::SubmittedLogin, QString(), submittedLogin(item, host),
                               clientGone);
        return answer(200);
    }
    if (!host.isNull() || hasUsername)
        return answer(200);

    QString pageUrl;
    if (!readString(request, QStringLiteral("url"), &pageUrl))
        return badRequest();
    const VHInteractionResult result = m_handOff.openWithMode(
        VHHelperWindowMode::ChooseLogin, VHUtils::hostNameFromString(pageUrl), nullptr, clientGone);
    QJsonObject reply = answer(200);
    if (result.item && isUnlocked())
        reply.insert(QStringLiteral("item"), result.item->toDictionary());
    return reply;
}

// The page's dictionary is applied first and the helper's own values after it. In the reverse
// order the page could override the type, title, dates and history set here.
VHItemPtr VHRequestDispatcher::submittedLogin(const QJsonObject &item, const QString &host) const
{
    VHItemPtr login = VHItem::create();
    login->updateFromDictionary(item);
    login->setType(VHHostMatcher::WebLoginType);
    login->setTitle(host);
    // The dates are ours: a page must not be able to file its login as trashed,
    // favourite or of another age.
    const qint64 now = VHItem::now();
    login->setDateCreated(now);
    login->setDateModified(now);
    login->setDateTrashed(0);
    login->setDateFavorited(0);
    login->setDateLastUsed(0);

    // The history is ours too: the login's first password, recorded as any other.
    QJsonObject data = login->data();
    // Both history keys go before record() runs, so that it starts from none and not from entries
    // the page sent. setData() then puts the edited copy back; without it the login would keep the
    // page's history.
    data.remove(VHItemData::PasswordHistory);
    data.remove(VHItemData::OldPasswordHistory);
    const QJsonValue password = login->field(VHItemData::Password);
    VHPasswordHistory::record(data, VHItemData::Password, QJsonValue::Undefined,
                              password.isString() ? password.toString() : QString(),
                              VHClock::secondsSinceReferenceDate());
    login->setData(data);
    return login;
}

QJsonObject VHRequestDispatcher::getItemsForUrl(const QJsonObject &request,
                                                const std::shared_ptr<VHCancellation> &clientGone)
{
    QString url;
    if (!readString(request, QStringLiteral("url"), &url))
        return badRequest();
    const VHInteractionResult result
        = m_handOff.openWithMode(VHHelperWindowMode::Query, VHUtils::hostNameFromString(url), nullptr, clientGone);
    QJsonObject reply = answer(200);
    // "items" is left out when the hand-off brought no list, while a list with nothing in it gives
    // an empty array.
    if (result.items && isUnlocked()) {
        QJsonArray items;
        for (const VHItemPtr &item : *result.items)
            items.append(item->toDictionary());
        reply.insert(QStringLiteral("items"), items);
    }
    return reply;
}

// Asks the source directly and never opens a window. While locked, the reply is the same bare 200
// as for an unknown uuid, so it doesn't tell whether the item exists.
QJsonObject VHRequestDispatcher::getItemByUuid(const QJsonObject &request)
{
    QString uuid;
    if (!readString(request, QStringLiteral("uuid"), &uuid))
        return badRequest();
    QJsonObject reply = answer(200);
    if (uuid.isEmpty() || !isUnlocked())
        return reply;
    if (const VHItemPtr item = m_source.itemByUuid(uuid))
        reply.insert(QStringLiteral("item"), item->toDictionary());
    return reply;
}

QJsonObject VHRequestDispatcher::waitCommand(const QJsonObject &request,
                                             const std::shared_ptr<VHCancellation> &clientGone)
{
    QString bundleIdentifier;
    if (!readString(request, QStringLiteral("bundleIdentifier"), &bundleIdentifier))
        return badRequest();
    // Blocks until the poll ends. Only an automatic login adds a "command" to the reply; the other
    // outcomes share the bare 200 below. An absent bundle identifier is passed on as a null
    // string.
    switch (m_polls.wait(bundleIdentifier, clientGone)) {
    case VHAutoLoginPolls::Outcome::AutoLogin: {
        QJsonObject reply = answer(200);
        reply.insert(QStringLiteral("command"), QStringLiteral("autoLogin"));
        return reply;
    }
    case VHAutoLoginPolls::Outcome::Superseded: // the extension polls again
    case VHAutoLoginPolls::Outcome::TimedOut:
    case VHAutoLoginPolls::Outcome::ClientGone:
        break;
    }
    return answer(200);
}
