/*
 * Looks records up by uuid in one hash and keeps a second hash of those with a folder type, while
 * the tree itself lives in the records' parent pointers and child lists, so a write has to keep
 * all of these in step. A reload calls beginPass(), hands the returned hash to compare(), and ends
 * with merge() or abandonPass(). Writes made in between note the uuids they touch, and merge()
 * passes over changes to those. compare() is static and works on the hash it is given, so merge()
 * checks each change against the live table again before applying it.
 */
#include "VHItemTable.h"

#include "VHAssert.h"
#include "VHStoreThreads.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

namespace {

bool isFolderType(qint64 type)
{
    // Types 1 and 999 are folders; 0 and 1000 are not.
    return type != 0 && type < 1000;
}

// Each copied child gets the copy as its parent, not the original, so walking up or down from the
// result stays within the copies. The topmost call passes a null parent.
VHItemPtr copyTree(const VHItemPtr &item, const VHItemPtr &parent)
{
    VHItemPtr copy = item->copy();
    copy->setParentItem(parent);
    copy->setCached(item->isCached());
    for (const VHItemPtr &child : item->childItems())
        copy->childItems().append(copyTree(child, copy));
    return copy;
}

// A null string stands for the top level, so two top-level records compare as having the same
// parent.
QString parentUuid(const VHItem &item)
{
    const VHItemPtr parent = item.parentItem();
    return parent ? parent->uuid() : QString();
}

} // namespace

// ---------------------------------------------------------------------------
// Queries

VHItemList VHItemTable::folderItems() const
{
    VHItemList folders = m_folderRecords.values();
    // A hash yields its values in no dependable order. The uuid breaks ties, so two folders with
    // sortIndex 2 come out the same way on each call.
    std::sort(folders.begin(), folders.end(), [](const VHItemPtr &a, const VHItemPtr &b) {
        return a->sortIndex() != b->sortIndex() ? a->sortIndex() < b->sortIndex() : a->uuid() < b->uuid();
    });
    return folders;
}

VHItemPtr VHItemTable::itemWithUID(const QString &uid) const
{
    VH_ASSERT(!uid.isNull(), "UID cannot be null.");
    const VHItemPtr record = m_records.value(uid);
    if (!record)
        return nullptr;
    if (isFolderType(record->type()))
        return record;
    // An attachment's parent is an item, not a folder, so the lookup answers null for it although
    // the table holds the record. The same goes for an item in a folder that itself has a parent.
    const VHItemPtr parent = record->parentItem();
    if (parent && isFolderType(parent->type()) && !parent->parentItem())
        return record;
    return nullptr;
}

VHItemPtr VHItemTable::recordWithUID(const QString &uid) const
{
    return m_records.value(uid);
}

VHItemList VHItemTable::favoritedItems() const
{
    VHItemList items;
    for (const VHItemPtr &folder : folderItems()) {
        for (const VHItemPtr &child : folder->childItems()) {
            // A date of 0 means not set. A favorite that is also in the trash is left out here and
            // appears in trashedItems() alone.
            if (child->dateFavorited() != 0 && child->dateTrashed() == 0)
                items.append(child);
        }
    }
    return items;
}

VHItemList VHItemTable::trashedItems() const
{
    VHItemList items;
    for (const VHItemPtr &folder : folderItems()) {
        for (const VHItemPtr &child : folder->childItems()) {
            if (child->dateTrashed() != 0)
                items.append(child);
        }
    }
    return items;
}

bool VHItemTable::contains(const VHItemPtr &item) const
{
    // The match is by uuid, not by pointer, so a copy of a stored record counts as contained.
    return item && !item->uuid().isNull() && m_records.contains(item->uuid());
}

VHItemList VHItemTable::snapshot() const
{
    VHItemList folders;
    for (const VHItemPtr &folder : folderItems())
        folders.append(copyTree(folder, nullptr));
    return folders;
}

// ---------------------------------------------------------------------------
// Writes

void VHItemTable::track(const QString &uuid, const VHItemPtr &record)
{
    // Call this after the record's values have been updated, because it reads the new type. The
    // removal matters when a type changes: a record going from 5 to 1000 would otherwise stay
    // listed as a folder.
    if (isFolderType(record->type()))
        m_folderRecords.insert(uuid, record);
    else
        m_folderRecords.remove(uuid);
}

void VHItemTable::noteWritten(const QString &uuid)
{
    changed();
    if (m_passOpen)
        m_writtenDuringPass.insert(uuid);
}

VHItemPtr VHItemTable::storedParent(const VHItemPtr &parent) const
{
    if (!parent)
        return nullptr;
    const VHItemPtr stored = m_records.value(parent->uuid());
    return stored ? stored : parent;
}

void VHItemTable::enterSaved(const VHItemPtr &item, const VHItemPtr &parent)
{
    const QString uuid = item->uuid();
    VHItemPtr record = m_records.value(uuid);
    // A record the table holds under `parent` is among its children already:
    // no scan of the children to find it (a folder may hold tens of thousands).
    const bool placed = record && record->parentItem() == parent;
    // When the caller hands in another object for a known uuid, the stored object takes the values
    // and keeps its identity. The child list is set aside first, so the update cannot replace it
    // with the one from `item`.
    if (record && record != item) {
        const VHItemList children = record->childItems();
        record->updateFromItem(*item);
        record->setChildItems(children);
    } else {
        record = item;
    }
    m_records.insert(uuid, record);
    track(uuid, record);
    const VHItemPtr oldParent = record->parentItem();
    if (oldParent && oldParent != parent)
        oldParent->childItems().removeAll(record);
    record->setParentItem(parent);
    // `placed` was worked out from the table's record before `item` could take its role, so a
    // record new to the table is appended even if its parent pointer already named `parent`.
    if (parent && !placed)
        parent->childItems().append(record);
    // These may be two different objects, and neither counts as new once the save is entered.
    item->setNewItem(false);
    record->setNewItem(false);
    noteWritten(uuid);
}

// Edits child lists only: the items' parent pointers still name the old parents, so the caller
// must then give the items a new parent or forget them. Children are matched by pointer, so the
// items have to be the table's own records, not copies.
void VHItemTable::detach(const VHItemList &items)
{
    changed();
    // One pass over each parent's children, however many leave it.
    QHash<VHItem *, QSet<const VHItem *>> leaving;
    for (const VHItemPtr &item : items) {
        if (const VHItemPtr parent = item->parentItem())
            leaving[parent.get()].insert(item.get());
    }
    for (auto it = leaving.cbegin(); it != leaving.cend(); ++it) {
        const QSet<const VHItem *> &gone = it.value();
        it.key()->childItems().removeIf([&gone](const VHItemPtr &child) { return gone.contains(child.get()); });
    }
}

void VHItemTable::enterMoved(const VHItemList &items, const VHItemPtr &folder)
{
    // Detaching everything before the first append also covers an item already in `folder`: it
    // leaves its old position and goes to the end instead of being listed twice.
    detach(items);
    for (const VHItemPtr &item : items)
        enterMovedDetached(item, folder);
}

void VHItemTable::enterRemoved(const VHItemList &items)
{
    detach(items);
    for (const VHItemPtr &item : items)
        forgetTree(item);
}

void VHItemTable::enterMoved(const VHItemPtr &item, const VHItemPtr &folder)
{
    if (const VHItemPtr parent = item->parentItem())
        parent->childItems().removeAll(item);
    enterMovedDetached(item, folder);
}

void VHItemTable::enterMovedDetached(const VHItemPtr &item, const VHItemPtr &folder)
{
    item->setParentItem(folder);
    folder->childItems().append(item);
    // The files below it moved too: a listing taken meanwhile may have found
    // them in neither place.
    const auto noteTree = [this](const auto &self, const VHItemPtr &record) -> void {
        noteWritten(record->uuid());
        for (const VHItemPtr &child : record->childItems())
            self(self, child);
    };
    // An item with two attachments notes three uuids. The lambda receives itself as an argument
    // because it cannot refer to itself by name.
    noteTree(noteTree, item);
}

// Leaves child lists and parent pointers alone, so that callers can take the topmost record out of
// its parent separately.
void VHItemTable::forgetTree(const VHItemPtr &item)
{
    for (const VHItemPtr &child : item->childItems())
        forgetTree(child);
    const QString uuid = item->uuid();
    const auto it = m_records.constFind(uuid);
    // Erases the entry only if it holds this very object. A different record stored under the same
    // uuid stays, and forgetting a record a second time erases nothing.
    if (it != m_records.constEnd() && it.value() == item) {
        m_records.erase(it);
        m_folderRecords.remove(uuid);
    }
    noteWritten(uuid);
}

void VHItemTable::enterRemoved(const VHItemPtr &item)
{
    if (const VHItemPtr parent = item->parentItem())
        parent->childItems().removeAll(item);
    forgetTree(item);
}

void VHItemTable::enterRemovedFolder(const VHItemPtr &folder)
{
    for (const VHItemPtr &child : folder->childItems()) {
        forgetTree(child);
        // Whoever still holds a child sees it without a parent. The folder's own child list is not
        // edited, so the loop runs over a stable list.
        child->setParentItem(nullptr);
    }
    m_records.remove(folder->uuid());
    m_folderRecords.remove(folder->uuid());
    noteWritten(folder->uuid());
}

void VHItemTable::clear()
{
    m_records.clear();
    m_folderRecords.clear();
    m_writtenDuringPass.clear();
    m_collided.clear();
    // This ends a pass under way as well, and merge() asserts an open one, so a load begun before
    // the clear must not be merged after it.
    m_passOpen = false;
    changed();
}

// ---------------------------------------------------------------------------
// Reloads

QHash<QString, VHItemPtr> VHItemTable::beginPass()
{
    m_writtenDuringPass.clear();
    m_passOpen = true;
    // The hash is implicitly shared, so returning it is cheap, and a later insert or removal in
    // the table does not show in it. The records it points to are the live ones, though, and their
    // values can still change.
    return m_records;
}

void VHItemTable::abandonPass()
{
    m_writtenDuringPass.clear();
    m_passOpen = false;
}

bool VHItemTable::sameValues(const VHItem &a, const VHItem &b)
{
    // The data comes late in the chain, so it is compared only once the cheaper fields agree. The
    // cached flag counts in one direction: a fresh cached record against an uncached one differs,
    // the reverse does not.
    return a.type() == b.type() && a.sortIndex() == b.sortIndex() && a.dateCreated() == b.dateCreated()
           && a.dateModified() == b.dateModified() && a.dateTrashed() == b.dateTrashed()
           && a.dateFavorited() == b.dateFavorited() && a.dateLastUsed() == b.dateLastUsed()
           && a.title() == b.title() && a.hasData() == b.hasData() && a.data() == b.data()
           && (a.isCached() || !b.isCached());
}

namespace {

// Lists a record before its children. merge() relies on this order, since an added child looks for
// its parent in the table.
void collectTree(const VHItemPtr &item, VHItemList *order)
{
    order->append(item);
    for (const VHItemPtr &child : item->childItems())
        collectTree(child, order);
}

void refresh(const VHItemPtr &record, const VHItem &fresh)
{
    const VHItemList children = record->childItems();
    record->updateFromItem(fresh);
    record->setChildItems(children);
    // In step with sameValues(), the flag is raised here when the fresh record has it, and a fresh
    // record without it does not clear it.
    if (fresh.isCached())
        record->setCached(true);
}

} // namespace

VHItemTable::Changes VHItemTable::compare(const QHash<QString, VHItemPtr> &before, const VHPackageLoader::Result &fresh)
{
    Changes changes;
    VHItemList order;
    order.reserve(fresh.table.size());
    for (const VHItemPtr &folder : fresh.folders)
        collectTree(folder, &order);
    changes.wasEmpty = before.isEmpty();
    // Spread over the cores: comparing the data of every record is most of the work.
    struct Verdict
    {
        VHItemPtr record;
        bool differs = false;
        bool moved = false;
    };
    // One slot per record, sized in advance: each thread writes only the slots of its own chunk,
    // so no lock is needed.
    QList<Verdict> verdicts(order.size());
    constexpr qsizetype chunk = 512;
    QList<qsizetype> starts;
    // With 1200 records the chunks start at 0, 512 and 1024, and the last one ends at 1200 through
    // the qMin below.
    for (qsizetype start = 0; start < order.size(); start += chunk)
        starts.append(start);
    // Taken out here because inside the lambda currentThread() would name whichever thread runs
    // the chunk.
    const QThread *caller = QThread::currentThread();
    QtConcurrent::blockingMap(&vhStorePool(), starts, [&](qsizetype start) {
        vhYieldToOtherThreads(caller);
        for (qsizetype i = start; i < qMin(start + chunk, order.size()); ++i) {
            const VHItem &item = *order.at(i);
            Verdict &verdict = verdicts[i];
            verdict.record = before.value(item.uuid());
            if (verdict.record) {
                verdict.differs = !sameValues(*verdict.record, item);
                verdict.moved = parentUuid(*verdict.record) != parentUuid(item);
            }
        }
    });
    // Gathered on one thread in list order, which keeps parents before children in `added`. A
    // record can land in both `refreshed` and `moved`.
    for (qsizetype i = 0; i < order.size(); ++i) {
        const Verdict &verdict = verdicts.at(i);
        if (isFolderType(order.at(i)->type()))
            changes.folders.append(order.at(i));
        if (!verdict.record)
            changes.added.append(order.at(i));
        if (verdict.differs)
            changes.refreshed.append({verdict.record, order.at(i)});
        if (verdict.moved)
            changes.moved.append({verdict.record, order.at(i)});
    }
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        if (!fresh.table.contains(it.key()))
            changes.removed.append(it.value());
    }
    return changes;
}

void VHItemTable::merge(const Changes &changes, VHPackageLoader::Result &fresh)
{
    VH_ASSERT(m_passOpen, "A merge needs a pass begun.");
    const QSet<QString> written = std::exchange(m_writtenDuringPass, {});
    // Closed before any change is applied: forgetTree() below calls noteWritten(), which would
    // otherwise record the merge's own drops as writes.
    m_passOpen = false;
    // A pass that found nothing new leaves the revision, so that nobody
    // refreshes for it.
    if (!changes.isEmpty() || changes.wasEmpty || !written.isEmpty())
        changed();

    // The first load: its records become the table as they are.
    if (changes.wasEmpty && m_records.isEmpty() && written.isEmpty()) {
        // The fresh records bring their links with them, so only the folder hash has to be filled.
        // A single write during the pass rules this shortcut out, and the records then enter one
        // by one below.
        m_records = std::move(fresh.table);
        for (const VHItemPtr &record : changes.folders)
            track(record->uuid(), record);
        return;
    }

    // Whether the change is still the one the pass saw: no write since touched the record.
    const auto untouched = [&](const VHItemPtr &record, const QString &uuid) {
        // The pointer check also catches a uuid that is gone from the table or now belongs to
        // another object.
        return !written.contains(uuid) && m_records.value(uuid) == record;
    };
    // The record a load places `item` under: null at the top level, nothing when that one is gone.
    const auto newParent = [this](const VHItem &item, bool *gone) {
        // The parent is looked up in the table by uuid, because the fresh record's own parent
        // pointer may lead to an object the table did not adopt.
        const QString uuid = parentUuid(item);
        const VHItemPtr parent = uuid.isEmpty() ? nullptr : m_records.value(uuid);
        *gone = !uuid.isEmpty() && !parent;
        return parent;
    };
    // Records leave their parents' child lists in one sweep per parent.
    struct Leaving
    {
        VHItemPtr parent;
        QSet<const VHItem *> children;
    };
    QHash<const VHItem *, Leaving> leaving;
    const auto leave = [&leaving](const VHItemPtr &record) {
        // Reads the old parent, so call it before setParentItem(). The entry holds a shared
        // pointer, which keeps that parent alive until the sweep even if the table lets go of it.
        if (VHItemPtr parent = record->parentItem()) {
            Leaving &entry = leaving[parent.get()];
            entry.parent = std::move(parent);
            entry.children.insert(record.get());
        }
    };
    const auto sweep = [&leaving] {
        for (const Leaving &entry : std::as_const(leaving)) {
            entry.parent->childItems().removeIf(
                [&entry](const VHItemPtr &child) { return entry.children.contains(child.get()); });
        }
        leaving.clear();
    };
    VHItemList dropped;

    for (const Change &change : changes.refreshed) {
        if (untouched(change.record, change.fresh->uuid())) {
            refresh(change.record, *change.fresh);
            track(change.fresh->uuid(), change.record);
        }
    }
    for (const VHItemPtr &item : changes.added) {
        const QString uuid = item->uuid();
        if (written.contains(uuid))
            continue;
        bool gone = false;
        const VHItemPtr parent = newParent(*item, &gone);
        // Leaving out a record leaves out what is added below it too: if a folder was deleted
        // during the pass, its new item finds no parent, and then neither does that item's
        // attachment.
        if (gone)
            continue;
        VHItemPtr record = m_records.value(uuid);
        if (record) {
            refresh(record, *item);
            track(uuid, record);
            // Already in its parent's child list; going on would list it there twice.
            if (record->parentItem() == parent)
                continue;
            leave(record);
        } else {
            record = item;
            record->childItems().clear(); // its children enter on their own
            m_records.insert(uuid, record);
            track(uuid, record);
        }
        record->setParentItem(parent);
        if (parent)
            parent->childItems().append(record);
    }
    for (const Change &change : changes.moved) {
        if (!untouched(change.record, change.fresh->uuid()))
            continue;
        bool gone = false;
        const VHItemPtr parent = newParent(*change.fresh, &gone);
        if (gone) {
            dropped.append(change.record);
            continue;
        }
        // The sweep runs after the append, so a record that left and entered the same parent would
        // be swept out of it altogether. This check keeps that case away from leave().
        if (change.record->parentItem() == parent)
            continue;
        leave(change.record);
        change.record->setParentItem(parent);
        if (parent)
            parent->childItems().append(change.record);
    }
    // Take an item that moved from folder F to G while F was removed: still in F's child list, it
    // would be forgotten along with F.
    sweep(); // before the drops walk child lists

    for (const VHItemPtr &record : changes.removed) {
        if (untouched(record, record->uuid()))
            dropped.append(record);
    }
    // A record written during the pass whose parent the files took away goes with it.
    for (const QString &uuid : written) {
        // A record deleted during the pass yields null here, and the walk is skipped. Otherwise a
        // single ancestor that is not the table's own object for its uuid is enough to drop the
        // record. Ancestors waiting in `dropped` are still in the table at this point;
        // forgetTree() takes what lies below them, written or not.
        const VHItemPtr record = m_records.value(uuid);
        for (VHItemPtr above = record ? record->parentItem() : nullptr; above; above = above->parentItem()) {
            if (m_records.value(above->uuid()) != above) {
                dropped.append(record);
                break;
            }
        }
    }
    // The list can hold both a folder and its items. The later forgetTree() then finds the entry
    // gone and erases nothing.
    for (const VHItemPtr &record : std::as_const(dropped)) {
        leave(record);
        forgetTree(record);
    }
    sweep();
}
