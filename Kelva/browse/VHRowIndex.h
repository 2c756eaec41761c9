#pragma once

#include "VHItemRow.h"
#include "VHSearchText.h"
#include "VHSortKey.h"

#include <QHash>
#include <QList>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class VHDatabase;

// The rows of the store's folders and of the items directly in them, each item
// with its search text, kept beside the store for the lists to read instead of
// the records: a refill or a search reads what the index holds, and nothing of
// the store but, when the records changed, the pointers to them.
//
// Bringing the index up to date (contents()) takes the store's lock only to walk
// the folders' child lists; only the records whose properties changed since
// (their change count moved) or that are new are read again, after the lock is
// released, and their rows and search texts built then, in parallel when there
// are many. So the first call after an unlock builds everything, and a call
// after another program's write builds the rows of what it wrote.
//
// Any thread. One caller brings the index up to date at a time; a caller that
// comes meanwhile waits for it and shares its outcome. The parallel build runs
// on threads of the index's own, never on Qt's global pool: Qt's painting hands
// its large fills there and the GUI thread waits for them, so a long build
// queued ahead of them froze the window for as long as it ran.
class VHRowIndex final
{
public:
    struct Entry
    {
        VHItemRow row;
        VHSearchText searchText;
    };
    using EntryPtr = std::shared_ptr<const Entry>;
    struct Folder
    {
        VHItemRow row;
        QList<EntryPtr> items; // in the folder's order
    };
    // What the index holds at one revision of the store's records: immutable.
    struct Contents
    {
        quint64 revision = 0;
        QList<Folder> folders; // in the store's order
    };
    using ContentsPtr = std::shared_ptr<const Contents>;
    // Asked now and then during a long query: true gives it up.
    using Cancelled = std::function<bool()>;

    explicit VHRowIndex(VHDatabase &store);
    Q_DISABLE_COPY_MOVE(VHRowIndex)

    // The contents as of the store's current records, brought up to date first
    // when they changed since the last call.
    ContentsPtr contents();

    // What the item list shows for a folder, unsorted: Favorites (502) lists the
    // favourite untrashed items of every folder, Trash (501) the trashed items,
    // any other folder its untrashed items; a folder the index does not hold,
    // or none (an empty uuid), lists nothing.
    static VHItemRows folderItems(const Contents &contents, const QString &folderUuid, qint64 folderType);
    // Handed the rows that sort first, before the rest is sorted.
    struct FirstRows
    {
        qsizetype count;
        std::function<void(const VHItemRows &rows)> take;
    };
    // The same sorted by a sort code of VHViewController::Sorting. The last
    // answer is kept, so a refill that finds the contents, the folder and the
    // order unchanged (the store reloaded nothing of it, say) sorts nothing.
    // When it does sort more than twice `first.count` rows, `first.take` is
    // given the first `first.count` of the answer, in its order, before the
    // whole list is sorted: a list can show its first screen that much sooner.
    VHItemRows sortedFolderItems(const ContentsPtr &contents, const QString &folderUuid, qint64 folderType,
                                 VHSortKey sorting, bool descending, const FirstRows &first = {});
    // The untrashed items of every folder whose search text holds
    // `searchString` (VHSearchText), each once, unsorted. An empty string finds
    // nothing; none when `cancelled` answered true on the way.
    static std::optional<VHItemRows> search(const Contents &contents, const QString &searchString,
                                            const Cancelled &cancelled = {});

private:
    // What the last walk found of one record.
    struct Known
    {
        VHItemPtr record; // held, so no other record takes its address
        quint64 changeCount = 0;
        qsizetype childCount = 0;
        EntryPtr entry;
        quint64 walk = 0; // the walk that last saw it
    };

    // The last answer of sortedFolderItems().
    struct Sorted
    {
        ContentsPtr contents;
        QString folderUuid;
        qint64 folderType = 0;
        VHSortKey sorting = VHSortKey::None;
        bool descending = false;
        VHItemRows rows;
    };

    VHDatabase &m_store;
    QThreadPool m_builders;
    std::mutex m_sorting;
    Sorted m_sorted;
    std::mutex m_updating;
    ContentsPtr m_contents;
    QHash<const VHItem *, Known> m_known; // the folders' items, not the folders
    quint64 m_walks = 0;
};
