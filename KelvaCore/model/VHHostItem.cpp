/*
 * Turns a host record into indented JSON and back. Writing leaves out a null hash, and reading
 * checks the uuid and the host before it builds a record, so a rejected text never yields a
 * half-filled one. Both directions share the key constants, which have to stay in step with files
 * already written.
 */
#include "VHHostItem.h"

#include "VHAssert.h"
#include "VHJson.h"
#include "VHUtils.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kType = QStringLiteral("type");
const QString kUuid = QStringLiteral("uuid");
const QString kHost = QStringLiteral("host");
const QString kUsernameHash = QStringLiteral("usernameHash");
const QString kCombinedHash = QStringLiteral("combinedHash");

QString orNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("(null)") : text;
}

} // namespace

QByteArray VHHostItem::toJSON(VHError *) const
{
    VH_ASSERT(!m_uuid.isNull(), "UUID cannot be null");
    VH_ASSERT(!m_host.isNull(), "Host cannot be null");
    QJsonObject object{{kType, m_type}, {kUuid, m_uuid}, {kHost, m_host}};
    // A null hash gets no key at all, while an empty but non-null one is written as "".
    if (!m_usernameHash.isNull())
        object.insert(kUsernameHash, m_usernameHash);
    if (!m_combinedHash.isNull())
        object.insert(kCombinedHash, m_combinedHash);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

VHHostItemPtr VHHostItem::fromJSON(const QByteArray &json, VHError *error)
{
    const std::optional<QJsonObject> object = VHJson::parseObject(json, error);
    if (!object)
        return nullptr;
    const QString uuid = VHJson::string(*object, kUuid);
    if (!VHUtils::isCanonicalUUID(uuid)) {
        vhSetError(error, VHJson::parseError(QStringLiteral("The host record has no valid uuid")));
        return nullptr;
    }
    const QString host = VHJson::string(*object, kHost);
    // isEmpty() covers a missing host as well as an empty text, so {"host": ""} is refused too.
    if (host.isEmpty()) {
        vhSetError(error, VHJson::parseError(QStringLiteral("The host record has no host")));
        return nullptr;
    }
    auto item = create();
    item->setType(VHJson::integer(*object, kType));
    item->setUuid(uuid);
    item->setHost(host);
    item->setUsernameHash(VHJson::string(*object, kUsernameHash));
    item->setCombinedHash(VHJson::string(*object, kCombinedHash));
    return item;
}

QString VHHostItem::description() const
{
    // One arg() call with four texts fills the markers in a single pass, so a host containing "%2"
    // is printed as it stands.
    return QStringLiteral("<HostItem: '%1'(%2) (%3) (%4)>")
        .arg(orNull(m_host), orNull(m_usernameHash), orNull(m_combinedHash),
             m_type == VHHostItemTypeSaved ? QStringLiteral("Saved") : QStringLiteral("Blacklisted"));
}
