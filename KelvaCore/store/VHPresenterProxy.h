#pragma once

#include "VHError.h"
#include "VHFileHandle.h"
#include "VHFileinfo.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <future>
#include <memory>
#include <optional>

class QThread;
class VHCrypto;
class VHOwnChanges;
class VHPackageLock;
class VHPackageWatcher;
class VHPresenterDelegate;
class VHWriteGroup;
struct VHPresenterGate;

// The presenter of one open package and the file operations through which the
// store reads and writes it. "Presenter" here means a file presenter: the one
// object through which this program watches and touches the package. It has
// nothing to do with the panes' presenters in Kelva/, which hold a pane's
// state and logic without widgets.
//
// Presenting: the package is watched (VHPackageWatcher, on a thread of its own)
// and changes made by anyone but this program reach the delegate. This
// program's own changes are recorded by the write operations below while a
// VHFileCoordinator session is open, and are not passed on.
//
// Every write is atomic (VHAtomicFile) and every folder is made only below a
// package that exists: no operation but setupDefaultDatabase() creates the
// package or its "default" folder, so a writer that outlives its package
// cannot leave a ghost package behind.
//
// File operations run on the caller's thread; callers hold the store's lock,
// and for writes a coordinated write (VHFileCoordinator). The one exception is
// an update pass, which reads (loadData, loadEncryptedData, listFolder) without
// the lock, on a presenter it keeps alive for the time.
class VHPresenterProxy final
{
public:
    struct Options
    {
        int retryPauseMs = 100;  // between reads of a file that failed for a passing reason
        int retryLimitMs = 5000; // a read that keeps failing so long gives up
        int settleMs = 20;       // the watcher's pause for a burst of changes to end
        // The folders below "default" are watched in the background, so that
        // opening a large package does not wait for a watch on each of them;
        // waitUntilWatching() tells when they are.
        bool watchRecordsLater = false;
    };

    // Starts presenting `package` (which need not exist yet). Returns once the
    // watcher is in place, so no change after this call is missed; with
    // watchRecordsLater, once the package, "default" and "hosts" are watched.
    VHPresenterProxy(const QString &package, VHPresenterDelegate *delegate, VHCrypto &crypto,
                     const Options &options);
    VHPresenterProxy(const QString &package, VHPresenterDelegate *delegate, VHCrypto &crypto);
    ~VHPresenterProxy();
    VHPresenterProxy(const VHPresenterProxy &) = delete;
    VHPresenterProxy &operator=(const VHPresenterProxy &) = delete;

    // Returns once the whole package is watched (at once without
    // watchRecordsLater). A reader that lists the records calls it first: what
    // changes after its listing is then reported. Never call it on the
    // watcher's own thread. Returns as well when that thread has stopped (the
    // program ending), as nothing is watched then anyway.
    void waitUntilWatching() const;

    // Stops presenting: no delegate call starts after this returns. Never waits
    // for anything but a delegate call already in progress.
    void close();

    QString presentedItemURL() const { return m_package; }
    VHPackageLock &packageLock() { return *m_lock; }
    VHOwnChanges &ownChanges() { return *m_ownChanges; }

    // Creates the folder and the missing folders above it, all below the package
    // (and below "default" for paths in it, which must exist). An existing folder
    // is no error.
    [[nodiscard]] bool createDirectoryAtURL(const QString &path, VHError *error);
    bool fileExistsAtURL(const QString &path) const;
    // Removes a file or a whole folder; a folder first vanishes under a hidden
    // name, so an interrupted removal leaves nothing the loader would read.
    // With `folders`, the folder syncs are left to it (one per folder for many
    // changes); without, the change is durable on return.
    [[nodiscard]] bool removeItemAtURL(const QString &path, VHError *error, VHWriteGroup *folders = nullptr);
    // Moves a file or folder; fails when something exists at the destination.
    // Folder syncs as for removeItemAtURL().
    [[nodiscard]] bool moveItemAtURL(const QString &from, const QString &to, VHError *error,
                                     VHWriteGroup *folders = nullptr);
    // Atomic write of the whole file.
    [[nodiscard]] bool saveData(const QByteArray &data, const QString &path, VHError *error);
    // Encrypts under the master key, then saveData(). A failed encryption is an
    // error and writes nothing.
    [[nodiscard]] bool saveEncryptedData(const QByteArray &plain, const QString &path, VHError *error);
    // Reads a whole file. Reads that fail for a passing reason are retried every
    // retryPauseMs for at most retryLimitMs; a missing file fails at once.
    [[nodiscard]] std::optional<QByteArray> loadData(const QString &path, VHError *error);
    // loadData() and decryption under the master key; a file that does not
    // decrypt is an error. `fileSize`, when given, receives the size of the
    // file as read.
    std::optional<QByteArray> loadEncryptedData(const QString &path, VHError *error, qint64 *fileSize = nullptr);
    // Opens a file read-only ("Open error" on failure).
    std::unique_ptr<VHFileHandle> open(const QString &path, VHError *error);
    struct Entry
    {
        QString name;
        bool directory = false;
        qint64 size = 0; // -1: not looked up (see listFolder)
    };
    enum class FileSizes { Look, Skip };
    // The folder's visible entries with directory flag and size. An entry that
    // vanishes while listed is left out; a folder that cannot be read is an error.
    [[nodiscard]] bool itemsAtURL(const QString &folder, QList<VHFileinfo> *entries, VHError *error) const;
    // The same as entries. With FileSizes::Skip a file whose kind the folder's
    // listing tells is not looked at: its size is -1, and it is listed even if it
    // vanishes meanwhile. That saves a call per file for a reader that opens
    // the files anyway.
    [[nodiscard]] static bool listFolder(const QString &folder, QList<Entry> *entries, VHError *error,
                                         FileSizes sizes = FileSizes::Look);
    // Lays down a new package: the package folder (its parent folder is made when
    // missing), "default" and "default/config.data" holding `config`. Fails when
    // the package exists.
    [[nodiscard]] bool setupDefaultDatabase(const QByteArray &config, VHError *error);

    VHCrypto &crypto() { return m_crypto; }

private:
    bool isInsidePackage(const QString &path) const;

    QString m_package;
    VHCrypto &m_crypto;
    Options m_options;
    std::unique_ptr<VHPackageLock> m_lock;
    std::shared_ptr<VHOwnChanges> m_ownChanges;
    std::shared_ptr<VHPresenterGate> m_gate;
    VHPackageWatcher *m_watcher = nullptr;
    std::shared_future<void> m_watching;
    QThread *m_watcherThread = nullptr;
};
