/*
 * Keeps a snapshot of the store's folders and items that lists and searches can read without going
 * back to the records. Bringing it up to date copies pointers and counters under the store's lock,
 * then compares them with what the last walk remembered and builds new entries only for what
 * differs. The finished snapshot replaces the old one whole, so a reader holding an earlier one
 * can go on using it. Folder listings and searches work on a snapshot passed in; one mutex guards
 * the update state, another the last sorted answer.
 */
#include "VHRowIndex.h"

#include "VHDatabase.h"
#include "VHRowOrder.h"
#include "VHTypes.h"

#include <QSet>
#include <QStringMatcher>
#include <QtConcurrent/QtConcurrentMap>

#include <vector>

namespace {

// Fewer records than this are built on the calling thread alone.
constexpr qsizetype ParallelBuild = 2048;
// How many items a search looks at between two questions whether to give up.
constexpr int CancelStride = 1024;

} // namespace

VHRowIndex::VHRowIndex(VHDatabase &store)
    : m_store(store)
{
    m_builders.setObjectName(QStringLiteral("VHRowIndex"));
}

VHRowIndex::ContentsPtr VHRowIndex::contents()
{
    // Held to the end, as it guards m_known and m_walks as well as m_contents. The store's lock is
    // taken inside it, so a caller already holding that lock could deadlock with another thread
    // updating here.
    std::lock_guard updating(m_updating);
    if (m_contents && m_contents->revision == m_store.recordsRevision())
        return m_contents;

    struct Pending
    {
        // Where the finished entry goes: folders[folder].items[position].
        qsizetype folder = 0;
        qsizetype position = 0;
        VHItemPtr record;
        qsizetype childCount = 0;
        EntryPtr entry;
    };
    // What the walk under the lock reads of each item.
    struct Seen
    {
        VHItemPtr record;
        quint64 changeCount = 0;
        qsizetype childCount = 0;
    };
    auto fresh = std::make_shared<Contents>();
    VHItemList folders;
    std::vector<std::vector<Seen>> walked;
    {
        // Only pointers, change counts and child counts are read here; they are
        // compared with what was built before after the lock is released.
        std::lock_guard locked(m_store);
        // Read under the same lock as the child lists, so the revision describes exactly what the
        // walk sees.
        fresh->revision = m_store.recordsRevision();
        folders = m_store.folderItems();
        walked.resize(size_t(folders.size()));
        for (qsizetype f = 0; f < folders.size(); ++f) {
            const VHItemList &children = std::as_const(*folders.at(f)).childItems();
            std::vector<Seen> &seen = walked[size_t(f)];
            seen.reserve(size_t(children.size()));
            for (const VHItemPtr &child : children)
                seen.push_back({child, child->changeCount(), child->childItems().size()});
        }
    }

    std::vector<Pending> pending;
    const quint64 walk = ++m_walks;
    qsizetype seenCount = 0;
    fresh->folders.resize(folders.size());
    for (qsizetype f = 0; f < folders.size(); ++f) {
        const std::vector<Seen> &seen = walked[size_t(f)];
        QList<EntryPtr> &items = fresh->folders[f].items;
        items.resize(qsizetype(seen.size()));
        for (qsizetype i = 0; i < qsizetype(seen.size()); ++i) {
            const Seen &child = seen[size_t(i)];
            // A new record gets an empty Known here, which fails the reuse test below. The
            // reference is good only until the next insertion into the hash, so it must not
            // outlive this pass of the loop.
            Known &known = m_known[child.record.get()];
            // Counts distinct records: one that sits in two folders counts once.
            if (known.walk != walk)
                ++seenCount;
            known.walk = walk;
            if (known.record && known.entry && known.changeCount == child.changeCount
                && known.childCount == child.childCount) {
                items[i] = known.entry;
                continue;
            }
            known.record = child.record;
            known.changeCount = child.changeCount;
            known.childCount = child.childCount;
            // With no entry the record cannot pass as known until it is built, even though its
            // counts are already up to date. Met again in the same walk, it is queued again, so
            // that each of its positions is filled.
            known.entry = nullptr;
            pending.push_back({f, i, child.record, child.childCount, nullptr});
        }
    }
    walked.clear();

    // The properties of records may be read without the lock. One that changes
    // meanwhile moves the store's revision and its change count, so the next
    // call reads it again.
    const auto build = [](Pending &p) {
        VHItemRow::Source source = VHItemRow::captureProperties(*p.record);
        // For other types the count read under the lock is used, so the row agrees with the count
        // it is compared by next time.
        if (!vhIsFolderType(source.type))
            source.childCount = p.childCount;
        p.entry = std::make_shared<const Entry>(Entry{VHItemRow(source), VHSearchText(source)});
    };
    // Each call of `build` writes only to its own Pending, so the parallel run needs no lock;
    // blockingMap returns once all are done.
    if (qsizetype(pending.size()) >= ParallelBuild)
        QtConcurrent::blockingMap(&m_builders, pending, build);
    else
        std::for_each(pending.begin(), pending.end(), build);
    // Back on one thread, as m_known and the lists are shared.
    for (Pending &p : pending) {
        fresh->folders[p.folder].items[p.position] = p.entry;
        m_known[p.record.get()].entry = p.entry;
    }
    // Folder rows are not remembered between walks, so they are read again at each update.
    for (qsizetype f = 0; f < folders.size(); ++f)
        fresh->folders[f].row = VHItemRow(VHItemRow::captureProperties(*folders.at(f)));
    // Records that left the folders are let go.
    if (seenCount != m_known.size())
        m_known.removeIf([walk](const auto &it) { return it.value().walk != walk; });
    m_contents = std::move(fresh);
    return m_contents;
}

VHItemRows VHRowIndex::folderItems(const Contents &contents, const QString &folderUuid, qint64 folderType)
{
    VHItemRows rows;
    if (folderUuid.isEmpty())
        return rows;
    if (folderType == VHFolderTypeFavorites || folderType == VHFolderTypeTrash) {
        const bool trash = folderType == VHFolderTypeTrash;
        for (const Folder &folder : contents.folders) {
            for (const EntryPtr &entry : folder.items) {
                // Trash takes trashed items whether favourite or not; Favorites needs both tests.
                if (entry->row.isTrashed() == trash && (trash || entry->row.isFavorite()))
                    rows.append(entry->row);
            }
        }
        return rows;
    }
    for (const Folder &folder : contents.folders) {
        if (folder.row.uuid() != folderUuid)
            continue;
        rows.reserve(folder.items.size());
        for (const EntryPtr &entry : folder.items) {
            if (!entry->row.isTrashed())
                rows.append(entry->row);
        }
        break;
    }
    return rows;
}

VHItemRows VHRowIndex::sortedFolderItems(const ContentsPtr &contents, const QString &folderUuid, qint64 folderType,
                                         VHSortKey sorting, bool descending, const FirstRows &first)
{
    {
        std::lock_guard kept(m_sorting);
        // Comparing pointers is enough, because contents never change once published, and the kept
        // answer holds its contents alive so that no others can take their address.
        if (m_sorted.contents == contents && m_sorted.folderUuid == folderUuid && m_sorted.folderType == folderType
            && m_sorted.sorting == sorting && m_sorted.descending == descending)
            return m_sorted.rows;
    }
    VHItemRows rows = folderItems(*contents, folderUuid, folderType);
    // With a count of 50, 100 rows are sorted straight away and 101 first hand over 50. No lock is
    // held during the call or the sort, so two callers may sort the same list; the later answer is
    // kept.
    if (first.take && first.count > 0 && rows.size() > 2 * first.count)
        first.take(VHRowOrder::firstItems(rows, first.count, sorting, descending));
    VHRowOrder::sortItems(rows, sorting, descending);
    std::lock_guard kept(m_sorting);
    m_sorted = {contents, folderUuid, folderType, sorting, descending, rows};
    return rows;
}

std::optional<VHItemRows> VHRowIndex::search(const Contents &contents, const QString &searchString,
                                             const Cancelled &cancelled)
{
    const QString needle = searchString.toUpper();
    // An empty list here means nothing was found, unlike nullopt, which means the search was given
    // up.
    if (needle.isEmpty())
        return VHItemRows();
    const QStringMatcher matcher(needle);
    VHItemRows rows;
    QSet<QString> found;
    quint64 stride = 0;
    for (const Folder &folder : contents.folders) {
        for (const EntryPtr &entry : folder.items) {
            // The count runs across folders and includes trashed items, so it asks at items 0,
            // 1024, 2048 and so on, even when nothing matches.
            if (stride++ % CancelStride == 0 && cancelled && cancelled())
                return std::nullopt;
            if (entry->row.isTrashed() || !entry->searchText.contains(needle, matcher))
                continue;
            // An item met again under the same uuid is left out, so the rows keep the order of
            // first finds.
            if (!found.contains(entry->row.uuid())) {
                found.insert(entry->row.uuid());
                rows.append(entry->row);
            }
        }
    }
    return rows;
}
