#pragma once

#include "VHError.h"
#include "VHItem.h"
#include "VHStoreThreads.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class VHPresenterProxy;

// Reads the records of a package's "default" folder into new VHItem objects:
// the folders, their items, and the attachments of photo albums (8001) and
// folders of files (9001), linked into a tree. Nothing outside the result is
// touched, so a load that fails leaves the store's records as they were.
//
// Rules: a record is read only from a "*.item" file named after its uuid, so
// the conflict copies that sync engines leave (VHPackagePaths::isConflictCopy)
// and any other stray copy are never loaded; the conflict copies are counted
// and logged once per load. An attachment counts only when its ".data" body
// lies beside it; a folder is entered only when a record of its name was read
// beside it, and never deeper than attachment level. A file that cannot be
// read, decrypted or parsed, or whose record carries another uuid than its
// name, is logged and skipped, as is a file or folder that vanishes while the
// load runs; the damaged ones are listed in the result. When two folders hold
// a file of one uuid, the one with the smaller path wins: the same file wins on
// every load whatever order the folders list in.
class VHPackageLoader final
{
public:
    struct Result
    {
        VHItemList folders;              // the top-level records, in listing order
        QHash<QString, VHItemPtr> table; // every record by uuid
        quint64 size = 0;                // sum of the sizes of the entries listed
        int conflictCopies = 0;          // sync engines' conflict copies seen and skipped
        QSet<QString> collided;          // uuids found in more than one file
        // Record files that are there but could not be read, decrypted or
        // parsed (damaged), and the record files below such a folder or item,
        // which are not entered. Their files stay as they are.
        QStringList unreadable;
    };

    // `owner` names the store in log lines; `work` tells whether someone waits
    // for the load (see VHStoreWork), which picks the pool it runs on.
    VHPackageLoader(VHPresenterProxy &presenter, const QString &owner, VHStoreWork work = VHStoreWork::Background);

    // Loads package/default. Fails only when "default" itself cannot be listed,
    // or a folder below it cannot be listed for a reason other than its removal.
    [[nodiscard]] bool load(const QString &package, Result *result, VHError *error);

private:
    VHPresenterProxy &m_presenter;
    QString m_owner;
    VHStoreWork m_work;
};
