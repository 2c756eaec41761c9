#include "VHItemTable.h"

#include "VHAssert.h"

#include <algorithm>

namespace {

bool isFolderType(qint64 type)
{
    return type != 0 && type < 1000;
}

VHItemPtr copyTree(const VHItemPtr &item, const VHItemPtr &parent)
{
    VHItemPtr copy = item->copy();
    copy->setParentItem(parent);
    copy->setCached(item->isCached());
    for (const VHItemPtr &child : item->childItems())
        copy->childItems().append(copyTree(child, copy));
    return copy;
}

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
    VHItemList folders;
    for (const VHItemPtr &item : m_records) {
        if (isFolderType(item->type()))
            folders.append(item);
    }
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

void VHItemTable::noteWritten(const QString &uuid)
{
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
    if (record && record != item) {
        const VHItemList children = record->childItems();
        record->updateFromItem(*item);
        record->setChildItems(children);
    } else {
        record = item;
    }
    m_records.insert(uuid, record);
    const VHItemPtr oldParent = record->parentItem();
    if (oldParent && oldParent != parent)
        oldParent->childItems().removeAll(record);
    record->setParentItem(parent);
    if (parent && !parent->childItems().contains(record))
        parent->childItems().append(record);
    item->setNewItem(false);
    record->setNewItem(false);
    noteWritten(uuid);
}

void VHItemTable::enterMoved(const VHItemPtr &item, const VHItemPtr &folder)
{
    if (const VHItemPtr parent = item->parentItem())
        parent->childItems().removeAll(item);
    item->setParentItem(folder);
    folder->childItems().append(item);
    // The files below it moved too: a listing taken meanwhile may have found
    // them in neither place.
    const auto noteTree = [this](const auto &self, const VHItemPtr &record) -> void {
        noteWritten(record->uuid());
        for (const VHItemPtr &child : record->childItems())
            self(self, child);
    };
    noteTree(noteTree, item);
}

void VHItemTable::forgetTree(const VHItemPtr &item)
{
    for (const VHItemPtr &child : item->childItems())
        forgetTree(child);
    const QString uuid = item->uuid();
    const auto it = m_records.constFind(uuid);
    if (it != m_records.constEnd() && it.value() == item)
        m_records.erase(it);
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
        child->setParentItem(nullptr);
    }
    m_records.remove(folder->uuid());
    noteWritten(folder->uuid());
}

void VHItemTable::clear()
{
    m_records.clear();
    m_writtenDuringPass.clear();
    m_passOpen = false;
}

// ---------------------------------------------------------------------------
// Reloads

void VHItemTable::beginPass()
{
    m_writtenDuringPass.clear();
    m_passOpen = true;
}

void VHItemTable::abandonPass()
{
    m_writtenDuringPass.clear();
    m_passOpen = false;
}

void VHItemTable::merge(const VHPackageLoader::Result &fresh)
{
    VH_ASSERT(m_passOpen, "A merge needs a pass begun.");
    const QSet<QString> written = std::exchange(m_writtenDuringPass, {});
    m_passOpen = false;

    // Each record that may stay, with the uuid of the record it is to sit under:
    // the files' word for what no write touched since the listing began, the
    // table's own for what one did.
    struct Place
    {
        VHItemPtr record;
        QString parent; // empty: top level
    };
    QHash<QString, Place> places;
    places.reserve(fresh.table.size() + written.size());
    for (auto it = fresh.table.constBegin(); it != fresh.table.constEnd(); ++it) {
        if (written.contains(it.key()))
            continue;
        const VHItemPtr &item = it.value();
        VHItemPtr record = m_records.value(it.key());
        if (record && record != item) {
            record->updateFromItem(*item);
            if (item->isCached())
                record->setCached(true);
        } else {
            record = item;
        }
        places.insert(it.key(), {record, parentUuid(*item)});
    }
    for (const QString &uuid : written) {
        if (const VHItemPtr record = m_records.value(uuid))
            places.insert(uuid, {record, parentUuid(*record)});
    }

    // A record stays when every record above it stays (three levels at most).
    const auto stays = [&places](QString uuid) {
        for (int depth = 0; depth < 8; ++depth) {
            const auto place = places.constFind(uuid);
            if (place == places.constEnd())
                return false;
            if (place->parent.isEmpty())
                return true;
            uuid = place->parent;
        }
        return false;
    };
    QHash<QString, VHItemPtr> table;
    table.reserve(places.size());
    for (auto it = places.constBegin(); it != places.constEnd(); ++it) {
        if (stays(it.key()))
            table.insert(it.key(), it->record);
    }

    // Children in the files' order, then those placed by writes.
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        const VHItemPtr &record = it.value();
        const VHItemPtr item = fresh.table.value(it.key());
        VHItemList children;
        if (item) {
            children.reserve(item->childItems().size());
            for (const VHItemPtr &child : item->childItems()) {
                const QString uuid = child->uuid();
                if (written.contains(uuid))
                    continue;
                if (const VHItemPtr &childRecord = table.value(uuid)) {
                    childRecord->setParentItem(record);
                    children.append(childRecord);
                }
            }
            if (!written.contains(it.key()) && !item->parentItem())
                record->setParentItem(nullptr);
        }
        record->setChildItems(children);
    }
    for (const QString &uuid : written) {
        const VHItemPtr record = table.value(uuid);
        const QString parent = record ? places.value(uuid).parent : QString();
        if (parent.isEmpty())
            continue;
        const VHItemPtr &parentRecord = table.value(parent);
        record->setParentItem(parentRecord);
        parentRecord->childItems().append(record);
    }
    m_records = std::move(table);
}
