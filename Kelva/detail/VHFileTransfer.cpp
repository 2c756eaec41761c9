/*
 * Imports files as attachments or exports attachments to a folder on a pool thread, and reports to
 * a receiver object through queued calls. importFiles() and exportFiles() only set up the job;
 * start() stores the hooks and queues run(). The worker takes one file at a time, and when one
 * fails it blocks in ask() until answer(), stop() or detach() wakes it. m_mutex guards the
 * receiver, the hooks and the pending answer, while the counters and the stop flag are read
 * without it.
 */
#include "VHFileTransfer.h"

#include "VHAttachmentStore.h"
#include "VHAttachmentStream.h"
#include "VHDatabase.h"
#include "VHStreamDelegate.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QObject>
#include <QRunnable>
#include <QThreadPool>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("VHFileTransfer", text);
}

bool isPosix(const VHError &error, int code)
{
    // The same number can mean something else in another domain, so both are compared; an error
    // made on the spot supplies the POSIX domain.
    return error.domain == VHError::posix(code, {}).domain && error.code == code;
}

// Whether the file can be opened for reading; else why not.
bool canRead(const QString &path, VHError *error)
{
    // Only a probe: the descriptor is closed again, and a failure here can be blamed on the source
    // file before the store is involved.
    const int fd = VHAttachmentStream::openRegularFile(path, error);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

// Counts what the store reports and keeps the failure of the current file; it
// never waits: the store calls it with its lock held.
class VHFileTransfer::Delegate final : public VHStreamDelegate
{
public:
    explicit Delegate(VHFileTransfer &transfer) : m_transfer(transfer) {}

    bool progressOfItem(VHDatabase *, const VHItemPtr &, quint64 progress) override
    {
        // Progress is added to a running total across files, so it has to be the bytes since the
        // last report, not the sum so far.
        m_transfer.m_bytesDone.fetch_add(progress);
        return !m_transfer.m_stop.load();
    }
    bool failedToEncryptItem(VHDatabase *, const VHItemPtr &, const VHError &error) override
    {
        // Kept for ask(), which runs after the store has returned. Each file gets a new Delegate,
        // so an old failure cannot be taken for the next file's.
        failure = error;
        return true;
    }
    bool finishedEncryptingItem(VHDatabase *, const VHItemPtr &) override
    {
        m_transfer.m_itemsDone.fetch_add(1);
        return !m_transfer.m_stop.load();
    }

    std::optional<VHError> failure;

private:
    VHFileTransfer &m_transfer;
};

VHFileTransfer::VHFileTransfer(VHDatabase &store, Kind kind)
    : m_store(store)
    , m_kind(kind)
{
}

VHFileTransfer::~VHFileTransfer() = default;

std::shared_ptr<VHFileTransfer> VHFileTransfer::importFiles(VHDatabase &store, const QString &receiverUuid,
                                                            const QStringList &paths)
{
    std::shared_ptr<VHFileTransfer> transfer(new VHFileTransfer(store, Kind::Import));
    transfer->m_receiverUuid = receiverUuid;
    transfer->m_paths = paths;
    return transfer;
}

std::shared_ptr<VHFileTransfer> VHFileTransfer::exportFiles(VHDatabase &store, const QStringList &attachmentUuids,
                                                            const QString &folder)
{
    std::shared_ptr<VHFileTransfer> transfer(new VHFileTransfer(store, Kind::Export));
    // For an export, m_paths holds attachment uuids, which runExport() looks up in the store.
    transfer->m_paths = attachmentUuids;
    transfer->m_folder = folder;
    return transfer;
}

void VHFileTransfer::start(QThreadPool &pool, QObject *receiver, const Hooks &hooks)
{
    {
        std::lock_guard locked(m_mutex);
        m_receiver = receiver;
        m_hooks = hooks;
    }
    // The captured pointer keeps the transfer alive until run() returns, even if the caller drops
    // its own. The receiver and hooks are set before this, as the worker may start at once.
    pool.start([self = shared_from_this()] { self->run(); });
}

VHFileTransfer::Counters VHFileTransfer::counters() const
{
    // Each counter is read by itself, so the four values may be from slightly different moments
    // while the worker runs.
    return {m_itemsToDo.load(), m_itemsDone.load(), m_bytesToDo.load(), m_bytesDone.load()};
}

void VHFileTransfer::stop()
{
    m_stop.store(true);
    // Taking the mutex after setting the flag closes a gap: a worker that has just tested the flag
    // in ask() is already waiting by the time the notification is sent.
    std::lock_guard locked(m_mutex);
    m_answered.notify_all();
}

void VHFileTransfer::answer(Answer answer)
{
    std::lock_guard locked(m_mutex);
    // An answer that comes when no question is open is dropped.
    if (!m_waiting)
        return;
    m_answer = answer;
    m_answered.notify_all();
}

void VHFileTransfer::detach()
{
    std::lock_guard locked(m_mutex);
    m_receiver = nullptr;
    // The transfer itself goes on: a pending question ends as Skip, and later failures are skipped
    // without asking. Calls already queued find empty hooks.
    m_hooks = {};
    m_answered.notify_all();
}

void VHFileTransfer::post(const std::function<void()> &call)
{
    // Held while the call is queued, so that detach() cannot clear the receiver between the test
    // and its use.
    std::lock_guard locked(m_mutex);
    if (m_receiver)
        QMetaObject::invokeMethod(m_receiver, call, Qt::QueuedConnection);
}

VHFileTransfer::Answer VHFileTransfer::ask(const Failure &failure)
{
    {
        std::lock_guard locked(m_mutex);
        if (!m_receiver)
            return Answer::Skip;
        // The question is opened before it is posted; otherwise a quick answer would find
        // m_waiting false and be lost.
        m_answer.reset();
        m_waiting = true;
    }
    post([self = shared_from_this(), failure] {
        std::function<void(const Failure &)> hook;
        {
            std::lock_guard locked(self->m_mutex);
            // Copied under the lock but called without it, because the hook may call answer()
            // directly, and that takes the same mutex.
            hook = self->m_hooks.failed;
        }
        if (hook)
            hook(failure);
        else
            self->answer(Answer::Skip);
    });
    std::unique_lock locked(m_mutex);
    // The condition also covers an answer given before the wait began and wake-ups without a
    // cause.
    m_answered.wait(locked, [this] { return m_answer.has_value() || !m_receiver || m_stop.load(); });
    m_waiting = false;
    // Stopping wins over an answer already given; after detach() there is no answer and the file
    // is skipped.
    if (m_stop.load())
        return Answer::Stop;
    return m_answer.value_or(Answer::Skip);
}

void VHFileTransfer::run()
{
    const Result result = m_kind == Kind::Import ? runImport() : runExport();
    // Set before the finished hook is posted, so the flag is already true when the hook runs.
    m_finished.store(true);
    post([self = shared_from_this(), result] {
        std::function<void(const Result &)> hook;
        {
            std::lock_guard locked(self->m_mutex);
            hook = self->m_hooks.finished;
        }
        if (hook)
            hook(result);
    });
}

VHFileTransfer::Result VHFileTransfer::runImport()
{
    Result result;
    result.kind = Kind::Import;

    // What is read: folders drop out without a word; anything else that is no
    // regular file is kept so that its failure is told.
    struct Source
    {
        QString path;
        bool regular = false;
        quint64 size = 0;
    };
    QList<Source> sources;
    for (const QString &path : m_paths) {
        struct stat st {};
        // stat() follows symbolic links, so a link counts as what it points to.
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        const bool regular = S_ISREG(st.st_mode);
        // The totals are complete before the first file is saved: files of 3000 and 500 bytes plus
        // one pipe make 3 items and 3500 bytes.
        sources.append({path, regular, regular ? quint64(st.st_size) : 0});
        m_itemsToDo.fetch_add(1);
        m_bytesToDo.fetch_add(regular ? quint64(st.st_size) : 0);
    }

    VHAttachmentStore attachments(m_store);
    for (const Source &source : sources) {
        if (m_stop.load()) {
            result.stopped = true;
            break;
        }
        const QFileInfo info(source.path);
        const QString fileName = info.fileName();
        std::optional<VHError> failure;
        End end = End::Unknown;
        VHError unreadable;
        if (!source.regular) {
            failure = VHError::posix(EINVAL, tr("Only regular files can be added."));
            // The store never sees this file, so no delegate would count it.
            m_itemsDone.fetch_add(1);
        } else if (!canRead(source.path, &unreadable)) {
            failure = unreadable;
            end = End::Source;
            m_itemsDone.fetch_add(1);
        } else {
            Delegate delegate(*this);
            VHError error;
            bool saved = false;
            bool receiverGone = false;
            VHItemPtr receiver;
            {
                std::lock_guard locked(m_store);
                receiver = m_store.itemWithUID(m_receiverUuid);
            }
            if (!receiver) {
                receiverGone = true;
            } else {
                // Saved without the store's lock, which the save takes only to
                // enter the record: a receiver removed meanwhile fails it.
                VHItemPtr attachment = VHItem::itemWithTitle(fileName, 0);
                attachment->setDataValue(QStringLiteral("fileName"), fileName);
                attachment->setDataValue(QStringLiteral("fileOrigin"), info.absolutePath());
                if (source.size != 0)
                    attachment->setDataValue(QStringLiteral("fileSize"), double(source.size));
                attachment->setParentItem(receiver);
                saved = attachments.saveDataItems({attachment}, &delegate, &error);
                receiverGone =
                    !saved && error.domain == VHDatabase::errorDomain() && error.code == VHDatabase::ItemGone;
            }
            // Whether the lookup or the save found the receiver missing, the remaining files would
            // fail alike. The run ends with result.error and asks nothing.
            if (receiverGone) {
                result.error = tr("The item that was to receive the files no longer exists.");
                break;
            }
            if (saved) {
                ++result.done;
                continue;
            }
            // A save that failed because of stop() is no failure to ask about.
            if (m_stop.load()) {
                result.stopped = true;
                break;
            }
            failure = delegate.failure ? *delegate.failure : error;
            // The file was read a moment ago: what fails now is the database.
            end = End::Destination;
        }
        // Any answer other than Stop moves on to the next file; the failed one is not tried again.
        if (ask({fileName, failure->description, *failure, end}) == Answer::Stop) {
            m_stop.store(true);
            result.stopped = true;
            break;
        }
    }
    return result;
}

VHFileTransfer::Result VHFileTransfer::runExport()
{
    Result result;
    result.kind = Kind::Export;
    VHItemList records;
    {
        std::lock_guard locked(m_store);
        for (const QString &uuid : m_paths) {
            // A uuid without a record is passed over and does not count towards the totals.
            if (const VHItemPtr record = m_store.recordWithUID(uuid)) {
                records.append(record);
                m_itemsToDo.fetch_add(1);
                const QJsonValue size = record->dataValue(QStringLiteral("fileSize"));
                if (size.isDouble() && size.toDouble() > 0)
                    m_bytesToDo.fetch_add(quint64(size.toDouble()));
            }
        }
    }
    VHAttachmentStore attachments(m_store);
    for (const VHItemPtr &record : records) {
        if (m_stop.load()) {
            result.stopped = true;
            break;
        }
        Delegate delegate(*this);
        VHError error;
        QStringList written;
        // The store holds its lock only to find the body; the copy runs without it.
        const bool ok = attachments.decryptDataItems({record}, m_folder, &delegate, &written, &error);
        // Added before the outcome is looked at, so paths reported by a failed export are kept as
        // well.
        result.written += written;
        if (ok) {
            ++result.done;
            continue;
        }
        if (m_stop.load()) {
            result.stopped = true;
            break;
        }
        const VHError failure = delegate.failure ? *delegate.failure : error;
        const QString fileName = record->dataValue(QStringLiteral("fileName")).toString();
        // A refusal is the chosen folder's when that folder is not ours to write.
        const bool refused = isPosix(failure, EACCES) || isPosix(failure, EPERM);
        // Creating a file in a folder needs both write and search permission on it. EACCES with a
        // folder lacking either gives Destination; EACCES with a writable folder, or another error
        // such as ENOSPC, gives Unknown.
        const End end = refused && ::access(QFile::encodeName(m_folder).constData(), W_OK | X_OK) != 0
            ? End::Destination
            : End::Unknown;
        if (ask({fileName, failure.description, failure, end}) == Answer::Stop) {
            m_stop.store(true);
            result.stopped = true;
            break;
        }
    }
    return result;
}
