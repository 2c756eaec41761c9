/*
 * Builds the paths of a package's files by joining strings, without touching the disk, and reads a
 * record's uuid back from a file name. The item overload of recordBase collects uuids along the
 * parent links and hands them to the other overload, which checks each one before it joins
 * anything. hostItemFile makes the same check. A failed check gives nullopt and an error from
 * invalidUuidError. No state is kept, so calls need no order.
 */
#include "VHPackagePaths.h"

#include "VHAssert.h"
#include "VHUtils.h"

#include <QRegularExpression>

QString VHPackagePaths::defaultFolder(const QString &package)
{
    return package + u'/' + defaultFolderName();
}

QString VHPackagePaths::hostsFolder(const QString &package)
{
    return package + u'/' + hostsFolderName();
}

QString VHPackagePaths::configFile(const QString &package)
{
    return defaultFolder(package) + u'/' + configFileName();
}

bool VHPackagePaths::isConflictCopy(const QString &fileName)
{
    if (fileName.contains(QStringLiteral("conflicted")))
        return true;
    // Ordinary names leave here after two plain searches, so the regular expression runs only for
    // names that hold one of the marks.
    if (!fileName.contains(QStringLiteral("_conflict-")) && !fileName.contains(QStringLiteral(".sync-conflict-")))
        return false;
    // The date and time must follow, so a name that merely holds the word is no copy.
    static const QRegularExpression stamped(QStringLiteral(
        R"((\.sync-conflict-\d{8}-\d{6}(-[A-Z0-9]{7})?|_conflict-\d{8}-\d{6})(\.|$))"));
    // A name such as "F_conflict-notes.item" passes the plain search above but fails here, because
    // eight digits, a dash and six digits must follow the mark.
    return stamped.match(fileName).hasMatch();
}

QString VHPackagePaths::recordUuidOfFile(const QString &fileName)
{
    const QString suffix = u'.' + itemExtension();
    // The suffix ".item" has 5 characters, so only names of exactly 41 characters go on. A
    // conflict copy with a stamp added to the uuid is longer and drops out here.
    if (fileName.size() != 36 + suffix.size() || !fileName.endsWith(suffix))
        return {};
    // Written upper-case; a file system or tool that changed the case still names the record.
    const QString uuid = fileName.left(36).toUpper();
    return VHUtils::isCanonicalUUID(uuid) ? uuid : QString();
}

VHError VHPackagePaths::invalidUuidError(const QString &uuid)
{
    // At most 64 characters of the uuid are quoted, which bounds the message whatever a file held
    // in its place.
    return {QStringLiteral("VHDatabase"), 1, QStringLiteral("Invalid identifier \"%1\"").arg(uuid.left(64))};
}

std::optional<QString> VHPackagePaths::recordBase(const QString &package, const QString &uuid,
                                                  const QString &parent, const QString &grandparent,
                                                  VHError *error)
{
    const QString ids[] = {uuid, parent, grandparent};
    for (int i = 0; i < 3; ++i) {
        const QString &id = ids[i];
        // A parent whose uuid is merely empty must not file its child at the top level.
        if (i > 0 && id.isNull())
            continue;
        // Index 0 is the record itself, so a null uuid there is checked like any other value; only
        // the two ancestors may be null.
        if (!VHUtils::isCanonicalUUID(id)) {
            vhSetError(error, invalidUuidError(id));
            return std::nullopt;
        }
    }
    QString base = defaultFolder(package);
    // The loop skipped the null parent. Without this test the record would land straight in the
    // grandparent's folder, one level too high.
    if (!grandparent.isNull() && parent.isNull()) {
        vhSetError(error, invalidUuidError(parent));
        return std::nullopt;
    }
    if (!grandparent.isNull())
        base += u'/' + grandparent;
    if (!parent.isNull())
        base += u'/' + parent;
    return base + u'/' + uuid;
}

std::optional<QString> VHPackagePaths::recordBase(const QString &package, const VHItem &item, VHError *error)
{
    const QString uuid = item.uuid();
    VH_ASSERT(!uuid.isNull(), "UUID cannot be null.");
    const VHItemPtr parent = item.parentItem();
    if (!parent)
        return recordBase(package, uuid, {}, {}, error);
    const QString parentUuid = parent->uuid();
    VH_ASSERT(!parentUuid.isNull(), "ParentItem UUID cannot be null.");
    const VHItemPtr grandparent = parent->parentItem();
    QString grandparentUuid;
    if (grandparent) {
        grandparentUuid = grandparent->uuid();
        // A null uuid would tell the other overload that there is no grandparent, and the record
        // would be filed one level too high. It must fail here, where the grandparent is known to
        // exist.
        if (grandparentUuid.isEmpty()) {
            vhSetError(error, invalidUuidError(grandparentUuid));
            return std::nullopt;
        }
    }
    return recordBase(package, uuid, parentUuid, grandparentUuid, error);
}

std::optional<QString> VHPackagePaths::hostItemFile(const QString &package, const QString &uuid, VHError *error)
{
    if (!VHUtils::isCanonicalUUID(uuid)) {
        vhSetError(error, invalidUuidError(uuid));
        return std::nullopt;
    }
    return hostsFolder(package) + u'/' + uuid + u'.' + itemExtension();
}
