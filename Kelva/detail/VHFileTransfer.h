#pragma once

#include "VHError.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QObject;
class QThreadPool;
class VHDatabase;

// One import of files into an attachment item, or one export of attachments
// into a folder, run on a pool thread.
//
// Each file is its own store batch: the store's lock is held while that one
// file is encrypted and saved, and released before anything else happens. A
// file that fails is asked about (Skip or Stop) only after that, so the store
// is never locked while the user thinks, and nothing else of the program waits
// on the answer.
//
// The item that receives an import is named by uuid when the import starts and
// looked up in the store for every file: when it is deleted meanwhile the
// import ends with an error instead of filing attachments anywhere else. Only
// regular files are read (a FIFO or a device would block the read); folders are
// left out silently, other non-regular files count as failures. A file is
// opened once before the store is asked, so that one the user may not read is
// told apart from a database that cannot be written.
//
// Progress is a set of counters the GUI polls; the worker posts nothing per
// chunk. The receiver's hooks run on its thread, and only while it lives:
// detach() before it goes. A failure that comes after that is skipped, the
// answer the question's default button gives.
class VHFileTransfer final : public std::enable_shared_from_this<VHFileTransfer>
{
public:
    enum class Kind { Import, Export };
    enum class Answer { Skip, Stop };

    struct Counters
    {
        quint64 itemsToDo = 0;
        quint64 itemsDone = 0;
        quint64 bytesToDo = 0;
        quint64 bytesDone = 0;
    };
    // Which end of the copy failed: an import reads a file the user chose and
    // writes into the database, an export the other way round.
    enum class End { Unknown, Source, Destination };
    struct Failure
    {
        QString fileName;
        QString reason; // the error's description: the system's own words
        VHError error;
        End end = End::Unknown;
    };
    struct Result
    {
        Kind kind = Kind::Import;
        int done = 0;         // attachments added, or copies written
        QStringList written;  // the copies an export wrote
        bool stopped = false; // the user stopped it
        QString error;        // why the whole transfer could not run, else empty
    };
    struct Hooks
    {
        std::function<void(const Failure &)> failed; // then answer()
        std::function<void(const Result &)> finished;
    };

    static std::shared_ptr<VHFileTransfer> importFiles(VHDatabase &store, const QString &receiverUuid,
                                                       const QStringList &paths);
    static std::shared_ptr<VHFileTransfer> exportFiles(VHDatabase &store, const QStringList &attachmentUuids,
                                                       const QString &folder);
    ~VHFileTransfer();

    Kind kind() const { return m_kind; }
    void start(QThreadPool &pool, QObject *receiver, const Hooks &hooks);
    Counters counters() const;
    bool isFinished() const { return m_finished.load(); }
    // Any thread: the current file ends after its chunk, no further file starts.
    void stop();
    // The receiver's answer to the failure it was told of.
    void answer(Answer answer);
    // The receiver goes away: no more hooks.
    void detach();

private:
    class Delegate;
    VHFileTransfer(VHDatabase &store, Kind kind);
    void run();
    Result runImport();
    Result runExport();
    Answer ask(const Failure &failure);
    void post(const std::function<void()> &call);

    VHDatabase &m_store;
    const Kind m_kind;
    QString m_receiverUuid;
    QStringList m_paths;  // import: the files; export: the attachments' uuids
    QString m_folder;     // export: the destination

    std::atomic<quint64> m_itemsToDo{0};
    std::atomic<quint64> m_itemsDone{0};
    std::atomic<quint64> m_bytesToDo{0};
    std::atomic<quint64> m_bytesDone{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};

    std::mutex m_mutex; // guards what follows
    std::condition_variable m_answered;
    QObject *m_receiver = nullptr;
    Hooks m_hooks;
    std::optional<Answer> m_answer;
    bool m_waiting = false;
};

Q_DECLARE_METATYPE(VHFileTransfer::Result)
