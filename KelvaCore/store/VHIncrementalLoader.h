#pragma once

#include "VHError.h"
#include "VHItem.h"
#include "VHItemTable.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class VHPresenterProxy;

// Brings the store's records in line with a few changed files of the package,
// reading only those: the paths the watcher reported, and whatever lies in a
// folder that appeared. The answer is what a full VHPackageLoader load would
// change, in VHItemTable's terms, so the same merge applies it.
//
// A record's place follows from its file's path (default/F.item, default/F/I.item,
// default/F/I/A.item, each named after its uuid), so a changed path names the
// record it holds. Where that is not enough to be sure, the answer is "read the
// whole package" instead: one uuid in two files, a uuid the last full load saw
// in two files, or a record that starts or stops holding attachments.
class VHIncrementalLoader final
{
public:
    struct Plan
    {
        QString package;
        QHash<QString, VHItemPtr> before; // the records as the pass began
        QStringList files;                // record files to look at
        QStringList folders;              // folders to read whole
        QStringList conflictCopies;       // reported conflict copies
    };

    // What to look at for `paths` (files and folders inside the package). Walks
    // child lists, so the caller holds the store's lock; costs in proportion to
    // the paths and the records below a reported folder.
    static Plan plan(const QString &package, const QStringList &paths, const QHash<QString, VHItemPtr> &before);

    struct Outcome
    {
        bool needsFullLoad = false;
        VHItemTable::Changes changes;
        int filesRead = 0;
        QStringList looked;  // record files looked at: read, gone or damaged
        QStringList damaged; // of these, the ones there but unreadable
    };

    // `collided`: the uuids the last full load found in more than one file.
    VHIncrementalLoader(VHPresenterProxy &presenter, const QString &owner);
    // Runs without the store's lock: reads files and record properties only.
    Outcome load(const Plan &plan, const QSet<QString> &collided);

private:
    VHPresenterProxy &m_presenter;
    QString m_owner;
};
