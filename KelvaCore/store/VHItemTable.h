#pragma once

#include "VHItem.h"
#include "VHPackageLoader.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <algorithm>
#include <atomic>

// The store's records by uuid, the queries over them, and the merge of a
// reload into them. Not thread-safe: the store's lock guards every call.
//
// Records are shared: a merge refreshes the records already in the table
// instead of replacing them, so pointers that views hold stay valid.
//
// A reload reads the package while this program may still write to it, so a
// listing can miss a save, a move or a delete that completes after it began.
// Every write enters the uuids it touched; between beginPass() and merge() the
// table remembers them, and the merge leaves those records exactly as the
// writes left them: where they are, with what they hold, or gone.
class VHItemTable final
{
public:
    // ---- Queries ----
    // The top-level records with a folder type, by sortIndex then uuid.
    VHItemList folderItems() const;
    // A folder, or an item that sits directly in a top-level folder.
    VHItemPtr itemWithUID(const QString &uid) const;
    // Any record, attachments too.
    VHItemPtr recordWithUID(const QString &uid) const;
    VHItemList favoritedItems() const;
    VHItemList trashedItems() const;
    bool contains(const VHItemPtr &item) const;
    qsizetype size() const { return m_records.size(); }
    // Copies of the folders with their items and attachments, linked among themselves.
    VHItemList snapshot() const;
    // Moves on with every change to the records (a write, a merge, a clear). The
    // only member that may be read without the store's lock: what was built from
    // the records is current while it is unchanged.
    quint64 revision() const { return m_revision.value.load(std::memory_order_acquire); }

    // ---- What this program's writes change ----
    // The record the table holds for `parent`'s uuid, else `parent` itself
    // (a caller may hand in a copy).
    VHItemPtr storedParent(const VHItemPtr &parent) const;
    // A record written under `parent` (null: top level). An existing record of
    // its uuid takes over its values and keeps its children.
    void enterSaved(const VHItemPtr &item, const VHItemPtr &parent);
    // A record moved to `folder`.
    void enterMoved(const VHItemPtr &item, const VHItemPtr &folder);
    // Records moved to `folder`, or removed: as one at a time, in time linear
    // in the children of the parents they leave.
    void enterMoved(const VHItemList &items, const VHItemPtr &folder);
    void enterRemoved(const VHItemList &items);
    // A record removed with its files: it leaves its parent, and it and the
    // records below it leave the table.
    void enterRemoved(const VHItemPtr &item);
    // A top-level folder removed: its records leave the table and lose their parent.
    void enterRemovedFolder(const VHItemPtr &folder);
    // Forgets every record (a database being made or replaced).
    void clear();
    // The uuids that the last whole reload found in more than one folder (a
    // sync engine brought back a file the other side had moved, say): removing
    // such a record must remove every file of it, or the next pass loads the
    // one left as the record just removed.
    void setCollided(const QSet<QString> &uuids) { m_collided = uuids; }
    bool isCollided(const QString &uuid) const { return m_collided.contains(uuid); }

    // ---- Reloads ----
    // What a load found different from the records as they stood when its pass began.
    struct Change
    {
        VHItemPtr record; // the table's record
        VHItemPtr fresh;  // what the load read for it
    };
    struct Changes
    {
        bool wasEmpty = false;  // the table was empty: the load can simply become it
        QList<Change> refreshed; // values differ
        QList<Change> moved;     // the parent differs
        VHItemList added;        // records the table lacked, parents before children
        VHItemList removed;      // records the load did not find
        VHItemList folders;      // what the load read with a folder type
        bool isEmpty() const { return refreshed.isEmpty() && moved.isEmpty() && added.isEmpty() && removed.isEmpty(); }
    };
    // A reload lists the package from now on: writes from now on are kept by
    // merge(). Answers the records as they stand, to compare the load with.
    QHash<QString, VHItemPtr> beginPass();
    // What `fresh` changes in the records `before` (beginPass()'s answer). Reads
    // only properties of the records, which is safe without the store's lock, so
    // this runs without it.
    static Changes compare(const QHash<QString, VHItemPtr> &before, const VHPackageLoader::Result &fresh);
    // Whether `fresh`, as read from its file, holds what `record` holds (its
    // place and children aside). Reads properties only.
    static bool sameValues(const VHItem &record, const VHItem &fresh);
    // Enters the changes of a reload that began at beginPass(): records are
    // refreshed, added, moved and dropped as the files say, except those written
    // since, which stay as their writes left them (a record whose parent is gone
    // goes with it). Costs in proportion to the changes, not to the table.
    // `fresh` is the load compared; its table may be taken over.
    void merge(const Changes &changes, VHPackageLoader::Result &fresh);
    // A reload that began and will not be merged.
    void abandonPass();

private:
    void track(const QString &uuid, const VHItemPtr &record);
    void noteWritten(const QString &uuid);
    void forgetTree(const VHItemPtr &item);
    void detach(const VHItemList &items);
    void enterMovedDetached(const VHItemPtr &item, const VHItemPtr &folder);
    void changed() { m_revision.value.fetch_add(1, std::memory_order_acq_rel); }

    QHash<QString, VHItemPtr> m_records;
    QHash<QString, VHItemPtr> m_folderRecords; // those of m_records with a folder type
    bool m_passOpen = false;
    QSet<QString> m_writtenDuringPass;
    QSet<QString> m_collided;
    // Copied with the table, and moved on past both when a table takes another's
    // place, so that nothing built from the one it replaces looks current.
    struct Revision
    {
        std::atomic<quint64> value{1};
        Revision() = default;
        Revision(const Revision &other) : value(other.value.load()) {}
        Revision &operator=(const Revision &other)
        {
            value.store(std::max(value.load(), other.value.load()) + 1);
            return *this;
        }
    };
    Revision m_revision;
};
