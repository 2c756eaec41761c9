#include "VHRowLoader.h"

#include "VHDatabase.h"
#include "VHRowOrder.h"
#include "VHTypes.h"

#include <QJsonValue>
#include <QSet>

#include <mutex>
#include <vector>

namespace {

VHItemRows build(const std::vector<VHItemRow::Source> &sources)
{
    VHItemRows rows;
    rows.reserve(qsizetype(sources.size()));
    for (const VHItemRow::Source &source : sources)
        rows.append(VHItemRow(source));
    return rows;
}

} // namespace

namespace VHRowLoader {

VHItemRows loadFolders(VHDatabase &store)
{
    std::vector<VHItemRow::Source> sources;
    {
        std::lock_guard locked(store);
        const VHItemList folders = store.folderItems();
        sources.reserve(folders.size());
        for (const VHItemPtr &folder : folders)
            sources.push_back(VHItemRow::capture(*folder));
    }
    VHItemRows rows = build(sources);
    VHRowOrder::sortFolders(rows);
    return rows;
}

VHItemRows loadItems(VHDatabase &store, const QString &folderUuid, qint64 folderType, qint64 sorting,
                     bool descending)
{
    std::vector<VHItemRow::Source> sources;
    if (!folderUuid.isEmpty()) {
        std::lock_guard locked(store);
        VHItemList items;
        if (folderType == VHFolderTypeFavorites)
            items = store.favoritedItems();
        else if (folderType == VHFolderTypeTrash)
            items = store.trashedItems();
        else if (const VHItemPtr folder = store.itemWithUID(folderUuid); folder && vhIsFolderType(folder->type()))
            items = folder->childItems();
        const bool trash = folderType == VHFolderTypeTrash;
        sources.reserve(items.size());
        for (const VHItemPtr &item : std::as_const(items)) {
            if ((item->dateTrashed() != 0) == trash)
                sources.push_back(VHItemRow::capture(*item));
        }
    }
    VHItemRows rows = build(sources);
    VHRowOrder::sortItems(rows, sorting, descending);
    return rows;
}

bool matches(const VHItemRow::Source &source, const QString &upperNeedle)
{
    if (upperNeedle.isEmpty())
        return false;
    if (source.title.toUpper().contains(upperNeedle))
        return true;
    for (auto it = source.fields.begin(); it != source.fields.end(); ++it) {
        const QJsonValue value = it.value();
        if (value.isString() && value.toString().toUpper().contains(upperNeedle))
            return true;
    }
    return false;
}

VHItemRows searchItems(VHDatabase &store, const QString &searchString, qint64 sorting, bool descending)
{
    const QString needle = searchString.toUpper();
    if (needle.isEmpty())
        return {};
    std::vector<VHItemRow::Source> candidates;
    {
        std::lock_guard locked(store);
        for (const VHItemPtr &folder : store.folderItems()) {
            const VHItemList children = folder->childItems();
            for (const VHItemPtr &item : children) {
                if (item->dateTrashed() == 0)
                    candidates.push_back(VHItemRow::capture(*item));
            }
        }
    }
    VHItemRows rows;
    QSet<QString> found;
    for (const VHItemRow::Source &source : candidates) {
        if (matches(source, needle) && !found.contains(source.uuid)) {
            found.insert(source.uuid);
            rows.append(VHItemRow(source));
        }
    }
    VHRowOrder::sortItems(rows, sorting, descending);
    return rows;
}

} // namespace VHRowLoader
