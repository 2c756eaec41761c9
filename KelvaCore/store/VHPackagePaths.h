#pragma once

#include "VHError.h"
#include "VHItem.h"

#include <QString>

#include <optional>

// Where each file of a package lies. Every path built from a uuid checks that
// the uuid has the canonical 36-character form first, so nothing read from a
// file can make the store write outside the package.
//
//   package/default/config.data
//   package/default/F.item             a folder, with package/default/F/ beside it
//   package/default/F/I.item           an item of folder F (I/ beside it for 8001, 9001)
//   package/default/F/I/A.item, A.data an attachment of item I
//   package/hosts/H.item               a host item (plain JSON)
class VHPackagePaths final
{
public:
    VHPackagePaths() = delete;

    static QString defaultFolderName() { return QStringLiteral("default"); }
    static QString hostsFolderName() { return QStringLiteral("hosts"); }
    static QString configFileName() { return QStringLiteral("config.data"); }
    static QString itemExtension() { return QStringLiteral("item"); }
    static QString dataExtension() { return QStringLiteral("data"); }

    static QString defaultFolder(const QString &package);
    static QString hostsFolder(const QString &package);
    static QString configFile(const QString &package);

    // The path of a record without extension: its ".item" file is base + ".item",
    // its own folder is base, an attachment's body base + ".data". `parent` and
    // `grandparent` are null for records that have none; an empty one is a parent
    // without uuid and fails. Fails with an error when a given uuid is not canonical.
    static std::optional<QString> recordBase(const QString &package, const QString &uuid, const QString &parent,
                                             const QString &grandparent, VHError *error = nullptr);
    // The same for an item by its parent links. A null uuid on the item or its
    // parent is a programming error (assertion).
    static std::optional<QString> recordBase(const QString &package, const VHItem &item, VHError *error = nullptr);

    static std::optional<QString> hostItemFile(const QString &package, const QString &uuid, VHError *error = nullptr);

    // Whether `fileName` is a copy that a sync engine left beside a file it could
    // not reconcile: a name containing "conflicted" (the "(… conflicted copy …)"
    // names of several clients), ".sync-conflict-YYYYMMDD-HHMMSS[-DEVICE]" or
    // "_conflict-YYYYMMDD-HHMMSS" before the extension. Such copies are never
    // read as records and never removed: the user's sync tool keeps them.
    static bool isConflictCopy(const QString &fileName);
    // The uuid a record file is named after ("F.item" gives "F"); empty for a
    // conflict copy, a hidden file, another extension or a name that is no uuid.
    // Only a file named after its record's uuid is read as that record, so a
    // stray copy under another name can never stand in for a deleted item.
    static QString recordUuidOfFile(const QString &fileName);

    // The error for a uuid that cannot name a file.
    static VHError invalidUuidError(const QString &uuid);
};
