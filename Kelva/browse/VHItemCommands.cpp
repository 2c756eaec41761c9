/*
 * Plans what adding to a folder creates, and runs the item commands one by one on a worker thread.
 * Each job locks the store, looks its records up by uuid and posts its outcome back to this
 * object's thread, where the signal is emitted. run() only counts up: every job must post exactly
 * one call that counts down, through report() or its own, or isBusy() stays true for good.
 */
#include "VHItemCommands.h"

#include "VHBrowseState.h"
#include "VHClock.h"
#include "VHDatabase.h"
#include "VHItemData.h"
#include "VHItemDescriptor.h"
#include "VHTypes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <mutex>

VHItemCommands::VHItemCommands(VHDatabase &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    // One writer at a time: the commands reach the store in the order given.
    m_pool.setMaxThreadCount(1);
}

VHItemCommands::~VHItemCommands()
{
    // The jobs use this object and the store through plain pointers, so neither may go while one
    // runs.
    m_pool.waitForDone();
}

VHItemCommands::AddPlan VHItemCommands::planAdd(qint64 folderType)
{
    AddPlan plan;
    if (folderType == VHFolderTypeDocuments || folderType == VHFolderTypePictures) {
        plan.kind = AddPlan::Create;
        plan.nameInList = true;
        if (folderType == VHFolderTypeDocuments) {
            plan.type = VHItemTypeFolder;
            plan.title = tr("New Folder");
        } else {
            plan.type = VHItemTypeImages;
            plan.title = tr("New Album");
        }
        return plan;
    }
    // For other folders the number of descriptors decides: one is created directly under its own
    // label, several are offered as choices, and none leaves the plan as it was constructed.
    const QList<const VHItemDescriptor *> descriptors = VHItemDescriptor::itemDescriptorsForFolderType(folderType);
    if (descriptors.size() == 1) {
        plan.kind = AddPlan::Create;
        plan.type = descriptors.first()->type();
        plan.title = descriptors.first()->label();
    } else if (descriptors.size() > 1) {
        plan.kind = AddPlan::Choose;
        plan.choices = descriptors;
    }
    return plan;
}

void VHItemCommands::run(std::function<void()> job)
{
    ++m_pending;
    m_pool.start(std::move(job));
}

// Called from the worker. The queued call moves both the countdown and the signal to this object's
// thread, so the count needs no lock.
void VHItemCommands::report(bool ok, const QString &message)
{
    QMetaObject::invokeMethod(
        this,
        [this, ok, message] {
            --m_pending;
            Q_EMIT finished(ok, message);
        },
        Qt::QueuedConnection);
}

static QString failure(const VHError &error, const QString &fallback)
{
    return error.description.isEmpty() ? fallback : error.description;
}

// Builds a record and hands it over with itemCreated(), without asking the store to save it here.
// finished() is emitted only when the folder is gone.
void VHItemCommands::createItem(const QString &folderUuid, qint64 type, const QString &title)
{
    VHDatabase *store = &m_store;
    run([this, store, folderUuid, type, title] {
        VHItemPtr item;
        QString message;
        {
            std::lock_guard locked(*store);
            // The parent link is weak: the folder must be the store's own record.
            const VHItemPtr folder = store->itemWithUID(folderUuid);
            if (!folder || !vhIsFolderType(folder->type())) {
                message = tr("The folder no longer exists in the database.");
            } else {
                item = VHBrowseState::NewItem{.uuid = {}, .type = type, .title = title}.record(folder);
            }
        }
        // Posted after the lock is released. A null item marks the failure, and `message` then
        // holds the reason.
        QMetaObject::invokeMethod(
            this,
            [this, item, message] {
                --m_pending;
                if (item)
                    Q_EMIT itemCreated(item);
                else
                    Q_EMIT finished(false, message);
            },
            Qt::QueuedConnection);
    });
}

// Saves a title either on a new item, built with the uuid and type the caller chose, or on an
// existing one. The outcome carries that uuid, so the receiver can match it to its row.
void VHItemCommands::saveTitle(const TitleSave &save)
{
    VHDatabase *store = &m_store;
    run([this, store, save] {
        QString message;
        VHItemPtr item;
        {
            std::lock_guard locked(*store);
            if (save.create) {
                const VHItemPtr folder = store->itemWithUID(save.folderUuid);
                if (!folder || !vhIsFolderType(folder->type())) {
                    message = tr("The folder no longer exists in the database.");
                } else {
                    // Only the title, type, uuid and parent are set here; the record joins the
                    // store through saveItem() below.
                    item = VHItem::itemWithTitle(save.title, save.type);
                    item->setUuid(save.uuid);
                    item->setParentItem(folder);
                }
            } else if (const VHItemPtr stored = store->itemWithUID(save.uuid);
                       stored && !vhIsFolderType(stored->type())) {
                // A copy: the stored record changes only once the write succeeded.
                item = stored->copy();
                item->setTitle(save.title);
            } else {
                message = tr("The item no longer exists in the database.");
            }
            VHError error;
            if (item && !store->saveItem(item, &error)) {
                message = failure(error, tr("The item could not be written."));
                // The item doubles as the success flag: the posted call reports ok only while it
                // is set.
                item.reset();
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, uuid = save.uuid, ok = bool(item), message] {
                --m_pending;
                Q_EMIT titleSaved(uuid, ok, message);
            },
            Qt::QueuedConnection);
    });
}

// One path for trashing and restoring: a stamp of 0 takes the items out of the Trash. Uuids that
// are gone or belong to folders are passed over, and if none remain, success is reported without a
// write.
void VHItemCommands::setTrashed(const QStringList &uuids, qint64 stamp)
{
    VHDatabase *store = &m_store;
    run([this, store, uuids, stamp] {
        bool ok = true;
        QString message;
        VHItemList items;
        {
            std::lock_guard locked(*store);
            for (const QString &uuid : uuids) {
                // A copy: the stored record changes only once the write succeeded.
                if (const VHItemPtr stored = store->itemWithUID(uuid); stored && !vhIsFolderType(stored->type())) {
                    VHItemPtr copy = stored->copy();
                    copy->setDateTrashed(stamp);
                    items.append(copy);
                }
            }
        }
        // Outside our hold on the lock: the store syncs many records' files without it.
        VHError error;
        if (!items.isEmpty() && !store->saveItems(items, &error)) {
            ok = false;
            message = failure(error, tr("The items could not be written."));
        }
        report(ok, message);
    });
}

// The time is taken when the command is given, not when the worker gets to it, so waiting behind
// other writes does not shift it.
void VHItemCommands::moveToTrash(const QStringList &uuids)
{
    // Items trashed together carry one stamp.
    setTrashed(uuids, VHClock::wholeSecondsSinceReferenceDate());
}

void VHItemCommands::restore(const QStringList &uuids)
{
    setTrashed(uuids, 0);
}

// Reads the password under the lock and hands over only the text. An item that is gone and one
// without a password both give an empty string, and passwordLoaded() is emitted either way.
void VHItemCommands::loadPassword(const QString &uuid)
{
    VHDatabase *store = &m_store;
    run([this, store, uuid] {
        QString password;
        {
            std::lock_guard locked(*store);
            if (const VHItemPtr item = store->itemWithUID(uuid))
                password = item->fields().value(VHItemData::Password).toString();
        }
        QMetaObject::invokeMethod(
            this,
            [this, password] {
                --m_pending;
                Q_EMIT passwordLoaded(password);
            },
            Qt::QueuedConnection);
    });
}

// Serves events because the countdown arrives as a queued call; a plain sleep on this thread would
// never see it. The result is false when commands are still pending at the deadline, and those go
// on running.
bool VHItemCommands::waitIdle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (isBusy() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !isBusy();
}
