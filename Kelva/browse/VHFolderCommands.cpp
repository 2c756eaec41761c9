/*
 * Runs the sidebar's writes one after another on a single worker thread. Each public command
 * copies its arguments into a job for run(), which counts it as pending and returns a ticket. The
 * job locks the store, finds the records by uuid and fills in a Result, which goes back to this
 * object's thread as finished(). The pending count and the last ticket have no lock, so commands
 * must be given on that thread.
 */
#include "VHFolderCommands.h"

#include "VHDatabase.h"
#include "VHTypes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>

#include <mutex>

namespace {

QString failure(const VHError &error, const QString &fallback)
{
    return error.description.isEmpty() ? fallback : error.description;
}

// A store call ran: the store may hold something new, and a failure says why.
void record(VHFolderCommands::Result &result, bool ok, const VHError &error, const QString &fallback)
{
    result.ok = ok;
    result.changed = true;
    if (!ok)
        result.message = failure(error, fallback);
}

// Narrower than vhIsFolderType(), which also accepts Favorites and the Trash. A null record is not
// deletable.
bool isDeletableFolder(const VHItemPtr &folder)
{
    return folder && vhIsItemFolderType(folder->type());
}

} // namespace

VHFolderCommands::VHFolderCommands(VHDatabase &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    // One writer at a time: the commands reach the store in the order given.
    m_pool.setMaxThreadCount(1);
}

VHFolderCommands::~VHFolderCommands()
{
    // The jobs hold plain pointers to this object and the store, so both must outlive them.
    // Results still queued when this object goes are dropped, and finished() is not emitted for
    // them.
    m_pool.waitForDone();
}

quint64 VHFolderCommands::run(Kind kind, std::function<void(Result &result)> job)
{
    ++m_pending;
    const quint64 ticket = ++m_lastTicket;
    // The Result starts as ok and unchanged, so a job that returns early reports success with
    // nothing written.
    m_pool.start([this, kind, ticket, job = std::move(job)] {
        Result result;
        result.kind = kind;
        result.ticket = ticket;
        job(result);
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                // Counted down before the signal, so a slot on the last result already sees
                // isBusy() as false and may give a new command.
                --m_pending;
                Q_EMIT finished(result);
            },
            Qt::QueuedConnection);
    });
    return ticket;
}

quint64 VHFolderCommands::saveFolders(const VHSidebarDropPlanner::FolderPositions &order, const QString &renamed,
                                      const std::optional<QString> &title, const VHItemPtr &created)
{
    VHDatabase *store = &m_store;
    return run(Kind::SaveFolders, [store, order, renamed, title, created](Result &result) {
        QHash<QString, qint64> positions;
        for (const VHSidebarDropPlanner::FolderPosition &position : order)
            positions.insert(position.uuid, position.sortIndex);
        // The single worker orders only this object's commands. Other users of the store are kept
        // out by its lock, held from the lookups to the end of the write.
        std::lock_guard locked(*store);
        VHItemList writes;
        for (const VHItemPtr &stored : store->folderItems()) {
            const QString uuid = stored->uuid();
            // A folder missing from `order` keeps its own index. With A stored at 0 and B at 2, an
            // order of A 0, B 1 writes only B, unless A also gets a new title.
            const qint64 sortIndex = positions.value(uuid, stored->sortIndex());
            const bool retitle = title && uuid == renamed && stored->title() != *title;
            if (sortIndex == stored->sortIndex() && !retitle)
                continue;
            // A copy: the stored record changes only once the write succeeded.
            VHItemPtr copy = stored->copy();
            copy->setSortIndex(sortIndex);
            if (retitle)
                copy->setTitle(*title);
            writes.append(copy);
        }
        // A record whose uuid the store already holds is not added again. The new record is
        // changed directly, without a copy, because nobody else holds it.
        if (created && vhIsFolderType(created->type()) && !store->itemWithUID(created->uuid())) {
            created->setSortIndex(positions.value(created->uuid(), created->sortIndex()));
            if (title && created->uuid() == renamed)
                created->setTitle(*title);
            created->setNewItem(false);
            writes.append(created);
        }
        // Nothing differs, so the store is not called and the result stays ok with `changed`
        // false.
        if (writes.isEmpty())
            return;
        VHError error;
        const bool ok = store->saveItems(writes, &error);
        record(result, ok, error, tr("The folders could not be written."));
    });
}

quint64 VHFolderCommands::deleteFolder(const QString &uuid)
{
    VHDatabase *store = &m_store;
    return run(Kind::DeleteFolder, [store, uuid](Result &result) {
        std::lock_guard locked(*store);
        const VHItemPtr folder = store->itemWithUID(uuid);
        if (!folder || !vhIsFolderType(folder->type())) {
            // Deleted meanwhile (by the other program, say): what was asked is done.
            return;
        }
        // Reached only by a real folder, so a refusal here means a fixed one. The store was not
        // touched, and `changed` stays false.
        if (!isDeletableFolder(folder)) {
            result.ok = false;
            result.message = tr("Favorites and the Trash can’t be deleted.");
            return;
        }
        VHError error;
        const bool ok = store->deleteItem(folder, &error);
        record(result, ok, error, tr("The folder could not be deleted."));
    });
}

quint64 VHFolderCommands::emptyTrash()
{
    VHDatabase *store = &m_store;
    return run(Kind::EmptyTrash, [store](Result &result) {
        std::lock_guard locked(*store);
        // Tested under the same lock as the deletion, so the answer still holds when the deletion
        // runs. An empty Trash counts as success without a write.
        if (store->isTrashEmpty())
            return;
        VHError error;
        const bool ok = store->deleteTrashedItems(&error);
        record(result, ok, error, tr("The Trash could not be emptied."));
    });
}

// Shared by trashItems() and favorItems(): `kind` labels the result and also picks the date to
// set. Any kind other than TrashItems sets the favorite date.
quint64 VHFolderCommands::stampItems(Kind kind, const QStringList &uuids, qint64 stamp)
{
    VHDatabase *store = &m_store;
    return run(kind, [store, kind, uuids, stamp](Result &result) {
        std::lock_guard locked(*store);
        VHItemList writes;
        for (const QString &uuid : uuids) {
            const VHItemPtr stored = store->itemWithUID(uuid);
            // Vanished items and folders are left out without an error: of three uuids with one
            // deleted and one a folder, a single copy is written and the command succeeds.
            if (!stored || vhIsFolderType(stored->type()))
                continue;
            VHItemPtr copy = stored->copy();
            if (kind == Kind::TrashItems)
                copy->setDateTrashed(stamp);
            else
                copy->setDateFavorited(stamp);
            writes.append(copy);
        }
        if (writes.isEmpty())
            return;
        VHError error;
        const bool ok = store->saveItems(writes, &error);
        record(result, ok, error, tr("The items could not be written."));
    });
}

quint64 VHFolderCommands::trashItems(const QStringList &uuids, qint64 stamp)
{
    return stampItems(Kind::TrashItems, uuids, stamp);
}

quint64 VHFolderCommands::favorItems(const QStringList &uuids, qint64 stamp)
{
    return stampItems(Kind::FavorItems, uuids, stamp);
}

quint64 VHFolderCommands::moveItems(const QStringList &uuids, const QString &folderUuid)
{
    VHDatabase *store = &m_store;
    return run(Kind::MoveItems, [store, uuids, folderUuid](Result &result) {
        std::lock_guard locked(*store);
        const VHItemPtr folder = store->itemWithUID(folderUuid);
        // Favorites and the Trash are folder types too, but they take items by a date stamp,
        // through favorItems() and trashItems(), not as a parent.
        if (!folder || !vhIsFolderType(folder->type()) || folder->type() == VHFolderTypeTrash
            || folder->type() == VHFolderTypeFavorites) {
            result.ok = false;
            result.message = tr("The folder no longer exists in the database.");
            return;
        }
        VHItemList moving;
        for (const QString &uuid : uuids) {
            const VHItemPtr stored = store->itemWithUID(uuid);
            // Compares the records themselves, not their uuids, which works because both come from
            // the store under one lock. The stored records are passed on here, not copies as in
            // stampItems().
            if (stored && !vhIsFolderType(stored->type()) && stored->parentItem() != folder)
                moving.append(stored);
        }
        if (moving.isEmpty())
            return;
        VHError error;
        const bool ok = store->moveItems(moving, folder, &error);
        record(result, ok, error, tr("The items could not be moved."));
    });
}

// The count drops only when a queued result is delivered, so this thread has to serve events
// rather than block. Slots of finished() and other handlers can therefore run inside this call. A
// timeout of 0 only tells whether the object is idle; -1 waits without limit.
bool VHFolderCommands::waitIdle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (isBusy() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !isBusy();
}
