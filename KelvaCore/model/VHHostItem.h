#pragma once

#include "VHError.h"

#include <QByteArray>
#include <QString>

#include <memory>

enum VHHostItemType : qint64 {
    VHHostItemTypeSaved = 1,
    VHHostItemTypeBlacklisted = 2,
};

class VHHostItem;
using VHHostItemPtr = std::shared_ptr<VHHostItem>;

// A per-website record kept unencrypted beside the items: the hosts on which the
// user chose never to save logins (type 2). Records of type 1 and the two hash
// texts are carried through as read. A null QString means "none". Not
// synchronised: a record is built once, then only read (the store's table
// replaces records rather than editing them).
class VHHostItem final
{
public:
    VHHostItem() = default;
    static VHHostItemPtr create() { return std::make_shared<VHHostItem>(); }

    QString uuid() const { return m_uuid; }
    void setUuid(const QString &uuid) { m_uuid = uuid; }
    qint64 type() const { return m_type; }
    void setType(qint64 type) { m_type = type; }
    QString host() const { return m_host; }
    void setHost(const QString &host) { m_host = host; }
    QString usernameHash() const { return m_usernameHash; }
    void setUsernameHash(const QString &hash) { m_usernameHash = hash; }
    QString combinedHash() const { return m_combinedHash; }
    void setCombinedHash(const QString &hash) { m_combinedHash = hash; }

    // The pretty-printed JSON of the record. uuid and host must be set (the store
    // always sets both): a record without them stops at an assertion.
    QByteArray toJSON(VHError *error = nullptr) const;

    // A record read from one host file, or null with an error: for text that is
    // not a JSON object, and for a record without a canonical uuid or without a
    // host (the uuid names its file, so it is checked before anything trusts it).
    // Hash members that are not text are left none; a "type" that is not an
    // integer reads as 0.
    static VHHostItemPtr fromJSON(const QByteArray &json, VHError *error = nullptr);

    // "<HostItem: 'host'(usernameHash) (combinedHash) (Saved|Blacklisted)>".
    QString description() const;

private:
    QString m_uuid;
    qint64 m_type = 0;
    QString m_host;
    QString m_usernameHash;
    QString m_combinedHash;
};
