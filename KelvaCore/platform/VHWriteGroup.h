#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// Whole-file writes made durable together, for saves of many files at once.
//
// Each file is written to a hidden temp file beside its target; syncData()
// then makes the data of every temp file durable; rename() puts each in place;
// syncFolders() makes the renames durable with one fsync per folder touched. A crash at any
// instant leaves each target with its old content or its new one, never a torn
// file: a target is replaced only by a temp file whose data is on disk.
//
// Why these calls. A sync of each file costs a flush of the disk's cache each:
// measured with bench/sync_strategies.py, 10k files take 15 s with fdatasync of
// each (writeback started early), 26 s with fsync of each at the end and 0.46 s
// with one syncfs(). So a group of more than a few files is made durable with
// one syncfs() per file system, which also flushes other programs' data: the
// price of one flush instead of thousands. Their writeback is left to that
// syncfs(), which batches it: starting it file by file as they are written
// took 0.79 s for 10k files against 0.41 s. syncfs() reports writeback
// errors since the descriptor it is given was opened (Linux 5.8), so that
// descriptor is opened before the first file is written. A few files are
// synced one by one instead, their writeback started as each is written, which
// never waits for anyone else's data.
//
// Not thread-safe; one group belongs to one save.
class VHWriteGroup final
{
public:
    VHWriteGroup() = default;
    ~VHWriteGroup(); // removes temp files that were not renamed
    VHWriteGroup(const VHWriteGroup &) = delete;
    VHWriteGroup &operator=(const VHWriteGroup &) = delete;

    // Writes `data` (mode 0600) to a temp file beside `path`, whose folder must
    // exist. Answers the entry's index, or -1 with `errorCode` (errno).
    qsizetype stage(const QString &path, const QByteArray &data, int *errorCode);
    // Waits until the data of every staged entry is on disk; an entry whose
    // sync fails is dropped (its temp file removed) and answers false in ok().
    void syncData();
    // Renames one synced entry into place; false with `errorCode` on failure
    // (its temp file removed). Notes the folder for syncFolders().
    bool rename(qsizetype index, int *errorCode);
    // Notes a folder whose entries changed otherwise (a folder made, a file moved).
    void noteFolder(const QString &folder) { m_folders.insert(folder); }
    // fsync of every folder noted; false with `errorCode` when one fails.
    bool syncFolders(int *errorCode);
    bool hasFoldersToSync() const { return !m_folders.isEmpty(); }

    bool ok(qsizetype index) const { return m_entries.at(index).error == 0; }
    int error(qsizetype index) const { return m_entries.at(index).error; }
    QString target(qsizetype index) const { return m_entries.at(index).target; }

private:
    struct Entry
    {
        QString target;
        QByteArray temp; // empty once renamed or dropped
        int error = 0;
        bool synced = false;
        quint64 device = 0;
    };
    void drop(Entry &entry, int err);

    QList<Entry> m_entries;
    QSet<QString> m_folders;
    QHash<quint64, int> m_fileSystems; // device -> a folder opened before the first write to it
};
