/*
 * Keeps the sorted attachment rows of one shown item and runs the work on them. Reading rows,
 * deleting, renaming and decoding previews are pool jobs that carry copies of their input and post
 * the result to the GUI thread through the shared Life block. Rows arrive in applyRows, which
 * drops an answer overtaken by a later reload. Transfers run one at a time in a VHFileTransfer,
 * whose counters a timer polls and whose hooks report failures and the end. Imports, deletes and
 * renames finish with a reload, so the rows follow what the store holds.
 */
#include "VHFilePresenter.h"

#include "Defaults.h"
#include "VHAttachmentStore.h"
#include "VHDatabase.h"
#include "VHFileSizeFormatter.h"
#include "VHSettingsKeys.h"
#include "VHThumbnailCache.h"
#include "VHTypes.h"

#include <QMimeDatabase>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <mutex>

// What pool threads share with the presenter: the presenter while it lives.
// Calls are posted under the mutex, which the destructor takes to clear the
// pointer, so nothing reaches a presenter that is gone.
struct VHFilePresenter::Life
{
    std::mutex mutex;
    // Set in the presenter's constructor and cleared in its destructor; pool threads only read it,
    // with the mutex held.
    VHFilePresenter *presenter = nullptr;
};

VHFilePresenter::VHFilePresenter(VHDatabase &store, Defaults *defaults, QThreadPool &pool, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_defaults(defaults)
    , m_pool(pool)
    , m_life(std::make_shared<Life>())
{
    m_life->presenter = this;
    // Captures the store but not the presenter, since a pool thread may still run it after the
    // presenter is gone. Gives nothing for an unknown uuid, for a record without a parent item,
    // and for a body above maxLoadedBytes (134217728 bytes; exactly that many still load).
    m_loader = std::make_shared<BodyLoader>([&store](const QString &uuid) -> std::optional<QByteArray> {
        VHItemPtr record;
        bool loadable = false;
        {
            // The record is read under the lock: the update thread refreshes it.
            std::lock_guard locked(store);
            record = store.recordWithUID(uuid);
            loadable = record && record->parentItem() && VHFileRow::fromItem(*record).size() <= maxLoadedBytes;
        }
        if (!loadable)
            return std::nullopt;
        return VHAttachmentStore(store).loadDataForItem(record);
    });
    // The cache calls through the shared pointer instead of holding a copy of the function, so a
    // loader put in by setBodyLoader, which replaces what the pointer refers to, reaches the
    // thumbnails too.
    m_thumbnails = new VHThumbnailCache(
        pool, [loader = m_loader](const QString &uuid) { return (*loader)(uuid); }, this);
    m_thumbnails->setCellSize(QSize(160, 140));

    m_pollTimer.setInterval(progressPollMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &VHFilePresenter::pollProgress);
    m_sheetTimer.setSingleShot(true);
    connect(&m_sheetTimer, &QTimer::timeout, this, [this] {
        if (m_transfer)
            Q_EMIT progressSheetWanted();
    });
}

VHFilePresenter::~VHFilePresenter()
{
    {
        // Waits at most for a job that is just posting its call. Calls posted but not yet
        // delivered are dropped by Qt when the receiver is destroyed.
        std::lock_guard locked(m_life->mutex);
        m_life->presenter = nullptr;
    }
    // A running transfer goes on into the item it started for, without us.
    if (m_transfer)
        m_transfer->detach();
}

void VHFilePresenter::setBodyLoader(BodyLoader loader)
{
    *m_loader = std::move(loader);
}

// ---------------------------------------------------------------------------
// The shown item and its rows

void VHFilePresenter::setItem(const VHItemPtr &item)
{
    m_uuid = item ? item->uuid() : QString();
    m_newItem = item && item->isNewItem();
    m_trashed = item && item->dateTrashed() != 0;
    const bool imageMode = !item || item->type() != VHItemTypeFolder;
    const bool modeChanged = imageMode != m_imageMode;
    m_imageMode = imageMode;
    // The old rows go before any signal is sent, so no slot sees the earlier item's attachments
    // under the new uuid.
    m_rows.clear();
    // Has to follow the change of m_imageMode: each mode has its own stored key and direction.
    readDefaults();
    // The local variable hides the signal of the same name, hence the explicit `this`.
    if (modeChanged)
        Q_EMIT this->modeChanged(m_imageMode);
    Q_EMIT rowsChanged();
    reload();
}

void VHFilePresenter::reload()
{
    // Each reload takes the next number and its job carries it along. If item A is read as 5 and
    // item B is then shown as 6, the late answer 5 no longer matches and is dropped.
    const quint64 generation = ++m_generation;
    if (m_uuid.isEmpty()) {
        // Without an item there is nothing to read, so the empty result is applied at once, and
        // the raised number also voids a read still under way.
        applyRows(generation, {}, m_trashed, false);
        return;
    }
    m_loading = true;
    // A new item is read too: once named and saved it is new no more, and takes files.
    m_pool.start([this, life = m_life, store = &m_store, uuid = m_uuid, generation] {
        // These values stand if the store does not hold the item, as with a new one not yet saved:
        // no rows, not trashed, not stored.
        VHFileRowList rows;
        bool trashed = false;
        bool stored = false;
        {
            // Only the copying of a few values happens under the lock.
            std::lock_guard locked(*store);
            if (const VHItemPtr item = store->itemWithUID(uuid)) {
                stored = true;
                trashed = item->dateTrashed() != 0;
                rows.reserve(item->childItems().size());
                for (const VHItemPtr &child : item->childItems())
                    rows.append(VHFileRow::fromItem(*child));
            }
        }
        // Taken only after the store's lock is released, so the destructor, which waits for this
        // mutex, never waits for the store. The job itself must not use members through `this`;
        // only the posted call may, as it runs in the presenter's thread.
        std::lock_guard locked(life->mutex);
        if (life->presenter)
            QMetaObject::invokeMethod(
                life->presenter,
                [this, generation, rows, trashed, stored] { applyRows(generation, rows, trashed, stored); },
                Qt::QueuedConnection);
    });
}

void VHFilePresenter::applyRows(quint64 generation, const VHFileRowList &rows, bool trashed, bool stored)
{
    if (generation != m_generation)
        return;
    m_loading = false;
    // Only ever cleared here: an item the store does not hold yet stays new until a later reload
    // finds it.
    if (stored)
        m_newItem = false;
    m_trashed = trashed;
    m_rows = rows;
    // Sorted on arrival and not in the job, so a change of order made while the job ran is
    // respected.
    VHFileRow::sort(m_rows, m_sorting, m_sortDescending);
    QStringList uuids;
    uuids.reserve(m_rows.size());
    for (const VHFileRow &row : m_rows)
        uuids.append(row.uuid);
    m_thumbnails->retain(uuids);
    Q_EMIT rowsChanged();
}

// A linear search in display order. The index holds only until the rows are next sorted, replaced
// or removed.
qsizetype VHFilePresenter::indexOf(const QString &uuid) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).uuid == uuid)
            return i;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Order

void VHFilePresenter::readDefaults()
{
    // Without stored settings the order now in use carries over from item to item and mode to
    // mode.
    if (!m_defaults)
        return;
    m_sorting = vhSortKeyFromStored(
        m_defaults->integerValue(m_imageMode ? VHSettingsKeys::ImageViewSorting : VHSettingsKeys::FileViewSorting));
    m_sortDescending = m_defaults->boolValue(m_imageMode ? VHSettingsKeys::ImageViewSortingDescending
                                                         : VHSettingsKeys::FileViewSortingDescending);
}

void VHFilePresenter::writeDefaults()
{
    if (!m_defaults)
        return;
    m_defaults->setValue(m_imageMode ? VHSettingsKeys::ImageViewSorting : VHSettingsKeys::FileViewSorting,
                         qint64(m_sorting));
    m_defaults->setValue(m_imageMode ? VHSettingsKeys::ImageViewSortingDescending
                                     : VHSettingsKeys::FileViewSortingDescending,
                         m_sortDescending);
}

void VHFilePresenter::sortBy(VHSortKey sorting)
{
    // From Size descending, choosing Title gives Title ascending, while choosing Size again leaves
    // it descending.
    if (sorting != m_sorting)
        m_sortDescending = false;
    m_sorting = sorting;
    VHFileRow::sort(m_rows, m_sorting, m_sortDescending);
    writeDefaults();
    Q_EMIT sortingChanged();
    Q_EMIT rowsChanged();
}

void VHFilePresenter::setSortDescending(bool descending)
{
    m_sortDescending = descending;
    VHFileRow::sort(m_rows, m_sorting, m_sortDescending);
    writeDefaults();
    Q_EMIT sortingChanged();
    Q_EMIT rowsChanged();
}

// ---------------------------------------------------------------------------
// Drops

QStringList VHFilePresenter::droppedFiles(const QList<QUrl> &urls, bool imageMode)
{
    const QMimeDatabase mimes;
    QStringList files;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // Judged by the extension alone, without opening the file: in image mode "a.jpg"
        // (image/jpeg) stays, while "a.txt" and a picture without an extension are left out.
        if (imageMode
            && !mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().startsWith(u"image/"))
            continue;
        files.append(path);
    }
    return files;
}

// ---------------------------------------------------------------------------
// Transfers

std::optional<VHFileTransfer::Kind> VHFilePresenter::transferKind() const
{
    if (!m_transfer)
        return std::nullopt;
    return m_transfer->kind();
}

bool VHFilePresenter::importFiles(const QStringList &paths)
{
    if (m_transfer || !hasItem() || m_newItem)
        return false;
    m_transfer = VHFileTransfer::importFiles(m_store, m_uuid, paths);
    // Cleared so that the first progressChanged does not show the counters of the transfer before.
    m_progress = {};
    VHFileTransfer::Hooks hooks;
    hooks.failed = [this](const VHFileTransfer::Failure &failure) {
        // The sheet is up before the question is asked on it.
        m_sheetTimer.stop();
        // Brings the counters up to date before the sheet shows, as the last timed poll may be up
        // to 250 ms old.
        pollProgress();
        Q_EMIT progressSheetWanted();
        Q_EMIT transferFailed(failure.fileName, failure.reason,
                              failureMessage(VHFileTransfer::Kind::Import, failure));
    };
    hooks.finished = [this](const VHFileTransfer::Result &result) { transferEnded(result); };
    m_transfer->start(m_pool, this, hooks);
    m_pollTimer.start();
    // An import that ends after 600 ms never shows the sheet, because transferEnded stops this
    // timer.
    m_sheetTimer.start(1000);
    Q_EMIT transferStarted();
    Q_EMIT progressChanged();
    return true;
}

bool VHFilePresenter::exportFiles(const QStringList &uuids, const QString &folder)
{
    // Needs no shown item, unlike an import: the uuids alone say what is exported.
    if (m_transfer || uuids.isEmpty())
        return false;
    m_transfer = VHFileTransfer::exportFiles(m_store, uuids, folder);
    m_progress = {};
    VHFileTransfer::Hooks hooks;
    hooks.failed = [this](const VHFileTransfer::Failure &failure) {
        // Otherwise the timer could ask for the sheet a second time while the question is open.
        m_sheetTimer.stop();
        pollProgress();
        Q_EMIT progressSheetWanted();
        Q_EMIT transferFailed(failure.fileName, failure.reason,
                              failureMessage(VHFileTransfer::Kind::Export, failure));
    };
    hooks.finished = [this](const VHFileTransfer::Result &result) { transferEnded(result); };
    m_transfer->start(m_pool, this, hooks);
    m_pollTimer.start();
    m_sheetTimer.start(100);
    Q_EMIT transferStarted();
    Q_EMIT progressChanged();
    return true;
}

void VHFilePresenter::stopTransfer()
{
    // The transfer is kept until its finished hook reaches transferEnded, so a new one is refused
    // until then.
    if (m_transfer)
        m_transfer->stop();
}

void VHFilePresenter::answerFailure(VHFileTransfer::Answer answer)
{
    if (m_transfer)
        m_transfer->answer(answer);
}

void VHFilePresenter::pollProgress()
{
    if (!m_transfer)
        return;
    const VHFileTransfer::Counters now = m_transfer->counters();
    // Signals only when one of the four counters has moved, so idle ticks of the timer cause no
    // updates.
    if (now.itemsDone == m_progress.itemsDone && now.itemsToDo == m_progress.itemsToDo
        && now.bytesDone == m_progress.bytesDone && now.bytesToDo == m_progress.bytesToDo)
        return;
    m_progress = now;
    Q_EMIT progressChanged();
}

void VHFilePresenter::transferEnded(const VHFileTransfer::Result &result)
{
    // The last counters have to be read while m_transfer is still set; pollProgress does nothing
    // without it.
    pollProgress();
    m_pollTimer.stop();
    m_sheetTimer.stop();
    // Released before the signals below, so their slots see no running transfer and may start the
    // next one.
    m_transfer.reset();
    // An export leaves the store as it was, so only an import reads the rows again and announces a
    // write.
    if (result.kind == VHFileTransfer::Kind::Import) {
        reload();
        Q_EMIT storeWritten();
    }
    Q_EMIT transferFinished(result);
}

QString VHFilePresenter::progressLabel(VHFileTransfer::Kind kind, const VHFileTransfer::Counters &counters)
{
    // With 5 items to do and 2 done the label counts 3. It never falls below 1, so it does not
    // read zero in the moment between the last item and the end.
    const qint32 remaining = qint32(counters.itemsToDo - counters.itemsDone);
    if (kind == VHFileTransfer::Kind::Export)
        return tr("Decrypting %n item(s)", nullptr, std::max(remaining, 1));
    return tr("Encrypting %n item(s)", nullptr, std::max(remaining, 1));
}

QString VHFilePresenter::progressInfo(const VHFileTransfer::Counters &counters)
{
    return tr("%1 of %2").arg(VHFileSizeFormatter::formatFileSize(counters.bytesDone),
                              VHFileSizeFormatter::formatFileSize(counters.bytesToDo));
}

QString VHFilePresenter::failureMessage(VHFileTransfer::Kind kind, const VHFileTransfer::Failure &failure)
{
    const bool import = kind == VHFileTransfer::Kind::Import;
    const QString name = failure.fileName;
    // Error numbers mean something only within their domain, so an empty POSIX error is built just
    // to compare domains. Any other error gets code 0, which matches none of the cases below.
    const bool posix = failure.error.domain == VHError::posix(0, {}).domain;
    const qint64 code = posix ? failure.error.code : 0;
    // Comes before the checks of the code: an import refused with EACCES at its source is a file
    // that cannot be read, not a database that cannot be written.
    if (import && failure.end == VHFileTransfer::End::Source)
        return tr("The file \"%1\" cannot be read.").arg(name);
    // These come only from writing, whichever end the store names.
    if (code == ENOSPC || code == EDQUOT) {
        return import ? tr("The disk is full. The item \"%1\" cannot be added.").arg(name)
                      : tr("The disk is full. The item \"%1\" cannot be saved.").arg(name);
    }
    if (code == EFBIG) {
        return import ? tr("The item \"%1\" is too large for the disk that holds the database.").arg(name)
                      : tr("The item \"%1\" is too large for the disk of the chosen folder.").arg(name);
    }
    if (code == EROFS) {
        return import ? tr("The database is on a read-only disk. The item \"%1\" cannot be added.").arg(name)
                      : tr("The chosen folder is on a read-only disk. The item \"%1\" cannot be saved.").arg(name);
    }
    // Unlike the codes above, these two can come from reading as well, so the failed end decides
    // too.
    if ((code == EACCES || code == EPERM) && failure.end == VHFileTransfer::End::Destination) {
        return import
            ? tr("You do not have permission to write to the database. The item \"%1\" cannot be added.").arg(name)
            : tr("You do not have permission to write to the chosen folder. The item \"%1\" cannot be saved.")
                  .arg(name);
    }
    return tr("The item \"%1\" cannot be encrypted.").arg(name);
}

// ---------------------------------------------------------------------------
// Edits

void VHFilePresenter::deleteFiles(const QStringList &uuids)
{
    if (uuids.isEmpty())
        return;
    m_pool.start([this, life = m_life, store = &m_store, uuids] {
        VHError error;
        bool ok = true;
        {
            std::lock_guard locked(*store);
            VHItemList records;
            for (const QString &uuid : uuids) {
                // Uuids the store no longer knows are skipped, and so are records without a parent
                // item, so this path cannot delete a top-level item.
                if (const VHItemPtr record = store->recordWithUID(uuid); record && record->parentItem())
                    records.append(record);
            }
            // With no record left `ok` stays true: attachments that are already gone count as
            // deleted.
            if (!records.isEmpty())
                ok = store->deleteItemsWithData(records, &error);
        }
        std::lock_guard locked(life->mutex);
        if (!life->presenter)
            return;
        QMetaObject::invokeMethod(
            life->presenter,
            [this, ok, error, uuids] {
                if (!ok)
                    Q_EMIT writeFailed(tr("The attachments could not be deleted: %1").arg(error.description));
                const qsizetype before = m_rows.size();
                // The rows disappear at once, without waiting for the reload. After a failure,
                // those the store still holds come back with it.
                m_rows.removeIf([&](const VHFileRow &row) { return uuids.contains(row.uuid); });
                if (m_rows.size() != before)
                    Q_EMIT rowsChanged();
                reload(); // what the store really holds, after a partial failure too
                // Sent after a failure too, since some of the attachments may be gone by then.
                Q_EMIT storeWritten();
            },
            Qt::QueuedConnection);
    });
}

void VHFilePresenter::rename(const QString &uuid, const QString &title)
{
    m_pool.start([this, life = m_life, store = &m_store, uuid, title] {
        VHError error;
        // Starts as false, so a missing record is reported as a failure with the text set below.
        bool ok = false;
        {
            std::lock_guard locked(*store);
            if (const VHItemPtr record = store->recordWithUID(uuid); record && record->parentItem()) {
                // The copy is saved; the store takes it over only once written.
                const VHItemPtr changed = record->copy();
                changed->setTitle(title);
                ok = store->saveItem(changed, &error);
            } else {
                error.description = tr("The attachment no longer exists.");
            }
        }
        std::lock_guard locked(life->mutex);
        if (!life->presenter)
            return;
        QMetaObject::invokeMethod(
            life->presenter,
            [this, ok, error] {
                if (!ok)
                    Q_EMIT writeFailed(tr("The attachment could not be renamed: %1").arg(error.description));
                // Needed on success to put the row in its new place when sorted by title, and on
                // failure to show the stored title again.
                reload();
                if (ok)
                    Q_EMIT storeWritten();
            },
            Qt::QueuedConnection);
    });
}

// ---------------------------------------------------------------------------
// Previews

void VHFilePresenter::loadPreview(const QString &uuid, const QSize &maxImageSize)
{
    const qsizetype index = indexOf(uuid);
    const QString fileName = index >= 0 ? m_rows.at(index).fileName : QString();
    // The row already knows its size, so a body over the limit costs no pool job and no
    // decryption. A uuid outside the rows goes on to the loader with an empty file name.
    if (index >= 0 && m_rows.at(index).size() > maxLoadedBytes) {
        VHFilePreviewContent content;
        content.uuid = uuid;
        content.fileName = fileName;
        content.size = m_rows.at(index).size();
        // Marked as loaded although no body was read: this answer is final and no other follows.
        content.loaded = true;
        content.tooLarge = true;
        content.kindName = VHFilePreviewContent::kindOfName(fileName);
        // Queued like a loaded one, so the window has shown "loading" first.
        QMetaObject::invokeMethod(this, [this, content] { Q_EMIT previewReady(content); }, Qt::QueuedConnection);
        return;
    }
    // Previews carry no number as reloads do: two quick calls both answer, in whichever order
    // their jobs end. If the loader gives nothing, decode still runs and an answer is still sent.
    m_pool.start([this, life = m_life, loader = m_loader, uuid, fileName, maxImageSize] {
        const VHFilePreviewContent content =
            VHFilePreviewContent::decode(uuid, fileName, (*loader)(uuid), maxImageSize);
        std::lock_guard locked(life->mutex);
        if (life->presenter)
            QMetaObject::invokeMethod(
                life->presenter, [this, content] { Q_EMIT previewReady(content); }, Qt::QueuedConnection);
    });
}
