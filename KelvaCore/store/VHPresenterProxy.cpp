/*
 * Reads, writes, moves and removes the files of one package, and starts a watcher that reports
 * foreign changes to the delegate. Successful changes are recorded in m_ownChanges, which the
 * watcher shares and consults, so that they are not reported back. The watcher runs on a thread
 * that all presenters of the process share, and m_gate is the link to the delegate that close()
 * cuts. Encrypted files go through m_crypto before saveData and after loadData.
 */
#include "VHPresenterProxy.h"

#include "VHAtomicFile.h"
#include "VHCrypto.h"
#include "VHOwnChanges.h"
#include "VHPackageLock.h"
#include "VHPackagePaths.h"
#include "VHPackageWatcher.h"
#include "VHStoreLog.h"
#include "VHLeftovers.h"
#include "VHUtils.h"
#include "VHWriteGroup.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

VHError posixError(int err)
{
    return VHError::posix(err, QString::fromLocal8Bit(std::strerror(err)));
}

// One thread for the watchers of every presenter of the process: their work is
// a few stat calls per change.
QThread *presenterThread()
{
    static QMutex mutex;
    static QThread *thread = nullptr;
    // Presenters may be made on several threads at once; under the lock only the first one creates
    // the thread.
    QMutexLocker locker(&mutex);
    if (!thread) {
        thread = new QThread;
        thread->setObjectName(QStringLiteral("VHPresenterProxy"));
        thread->start();
        // The thread must end before the application object does.
        qAddPostRoutine([] {
            // quit() only asks the event loop to end, so wait() must follow to hold up the
            // teardown until it has.
            thread->quit();
            thread->wait();
        });
    }
    return thread;
}

// Returns the content in *out, which is written only on success; a failure leaves its errno value
// in *err for the caller to judge.
bool readWholeFile(const QString &path, QByteArray *out, int *err)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *err = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *err = errno;
        ::close(fd);
        return false;
    }
    // Opening a directory for reading succeeds, so it is turned away here, before its size is
    // taken for a buffer length.
    if (S_ISDIR(st.st_mode)) {
        *err = EISDIR;
        ::close(fd);
        return false;
    }
    QByteArray data;
    // The size is only a first guess. With size 0 the buffer counts as full at once, and the probe
    // read finds any content there is.
    data.resize(qMax<qint64>(st.st_size, 0));
    qint64 filled = 0;
    for (;;) {
        // Filled up to the size fstat gave: almost always the end. A small read
        // finds it without growing the buffer, which would copy the whole file
        // into a larger one (tens of megabytes for an attachment body).
        char probe[4096];
        const bool full = filled == data.size();
        const ssize_t n = full ? ::read(fd, probe, sizeof probe)
                               : ::read(fd, data.data() + filled, size_t(data.size() - filled));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *err = errno;
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        if (full) {
            // The file grew while it was read.
            data.append(probe, n);
            // Grows by half, at least 4096 bytes. If a file of 10000 bytes gained 100, the buffer
            // goes from 10100 to 15150, and the next read continues at 10100.
            data.resize(data.size() + qMax<qint64>(4096, data.size() / 2));
        }
        filled += n;
    }
    ::close(fd);
    // Cuts off the spare room left by growing, or by a file that became shorter after fstat.
    data.truncate(filled);
    *out = data;
    return true;
}

// Removes a tree that nobody looks at any more (it was renamed away first).
bool removeTree(const QByteArray &path, int *err)
{
    struct stat st {};
    // lstat does not follow links, so a link inside the tree is unlinked itself and the files it
    // points to stay.
    if (::lstat(path.constData(), &st) != 0) {
        *err = errno;
        // A path that is already gone counts as removed.
        return errno == ENOENT;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.constData()) != 0 && errno != ENOENT) {
            *err = errno;
            return false;
        }
        return true;
    }
    bool ok = true;
    if (DIR *dir = ::opendir(path.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            // The call stands before "&& ok", so one entry that cannot be removed does not keep
            // its siblings from being tried.
            ok = removeTree(path + '/' + entry->d_name, err) && ok;
        }
        ::closedir(dir);
    }
    // Also reached when the folder could not be opened: an empty one can still be removed, and
    // otherwise rmdir gives the error.
    if (::rmdir(path.constData()) != 0 && errno != ENOENT) {
        *err = errno;
        return false;
    }
    return ok;
}

} // namespace

VHPresenterProxy::VHPresenterProxy(const QString &package, VHPresenterDelegate *delegate, VHCrypto &crypto)
    : VHPresenterProxy(package, delegate, crypto, Options())
{
}

VHPresenterProxy::VHPresenterProxy(const QString &package, VHPresenterDelegate *delegate, VHCrypto &crypto,
                                   const Options &options)
    : m_package(QDir::cleanPath(package))
    , m_crypto(crypto)
    , m_options(options)
    , m_lock(std::make_unique<VHPackageLock>(m_package))
    , m_ownChanges(std::make_shared<VHOwnChanges>())
    , m_gate(std::make_shared<VHPresenterGate>())
{
    m_gate->delegate = delegate;
    // The watcher gets shared ownership of the recorded changes and the gate, because it is
    // deleted later on its own thread and may outlive this object.
    m_watcher = new VHPackageWatcher(m_package, m_ownChanges, m_gate, m_options.settleMs);
    QThread *thread = presenterThread();
    m_watcherThread = thread;
    // Moved before start() runs there, so that the timer and the socket notifier which start()
    // creates belong to the presenter thread.
    m_watcher->moveToThread(thread);
    // A promise cannot be copied, so the calls handed to the other thread share it through a
    // pointer.
    auto watching = std::make_shared<std::promise<void>>();
    m_watching = watching->get_future().share();
    VHPackageWatcher *watcher = m_watcher;
    if (QThread::currentThread() == thread || !m_options.watchRecordsLater) {
        const auto startWhole = [watcher, watching] {
            watcher->start();
            watching->set_value();
        };
        // A blocking queued call to the thread we are on would wait for itself forever, so the
        // work is done directly.
        if (QThread::currentThread() == thread)
            startWhole();
        else
            QMetaObject::invokeMethod(watcher, startWhole, Qt::BlockingQueuedConnection);
        return;
    }
    // The config and the package itself are watched before this returns; the
    // record folders, a watch and for some a listing each, while the caller
    // goes on to read the config and derive the key. Should the watcher go
    // first, the promise goes with the call and the wait ends all the same.
    QMetaObject::invokeMethod(watcher, [watcher] { watcher->start(false); }, Qt::BlockingQueuedConnection);
    // Queued behind start(false) on the same thread, so the inotify descriptor and the watch on
    // "default" are in place when it runs.
    QMetaObject::invokeMethod(watcher, [watcher, watching] {
        watcher->watchBelowDefault();
        watching->set_value();
    }, Qt::QueuedConnection);
}

void VHPresenterProxy::waitUntilWatching() const
{
    // Waits in slices of 50 ms, because a presenter thread that has ended may leave the queued
    // call unrun and the future never ready.
    while (m_watching.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (!m_watcherThread->isRunning())
            return;
    }
}

VHPresenterProxy::~VHPresenterProxy()
{
    close();
}

// May be called again, as the destructor does: the delegate is then null already and the watcher
// pointer cleared. It must not be called from inside a delegate call, since that runs with the
// gate's mutex held and the mutex is not recursive.
void VHPresenterProxy::close()
{
    {
        std::lock_guard guard(m_gate->mutex);
        m_gate->delegate = nullptr;
    }
    if (m_watcher) {
        // The watcher belongs to the presenter thread, so its event loop deletes it there and not
        // under a handler that is running.
        m_watcher->deleteLater();
        m_watcher = nullptr;
    }
}

bool VHPresenterProxy::isInsidePackage(const QString &path) const
{
    // Cleaning resolves ".." first, so "/a/P/../x" is seen as "/a/x". The added slash keeps out a
    // neighbour such as "/a/P2", and the package folder itself is not inside either.
    return QDir::cleanPath(path).startsWith(m_package + u'/');
}

bool VHPresenterProxy::createDirectoryAtURL(const QString &path, VHError *error)
{
    const QString target = QDir::cleanPath(path);
    if (!isInsidePackage(target)) {
        vhSetError(error, VHError::posix(EPERM, QStringLiteral("Not inside the database package")));
        return false;
    }
    const QString defaultFolder = VHPackagePaths::defaultFolder(m_package);
    const QString base = target.startsWith(defaultFolder + u'/') ? defaultFolder : m_package;
    // The base must be there already. Otherwise a write after the package vanished would lay down
    // part of a new one in its place.
    if (!QFileInfo(base).isDir()) {
        vhSetError(error, VHError::posix(ENOENT, QStringLiteral("The database package is missing")));
        return false;
    }
    // For package/default/F/I the base is package/default and the parts are F and I, made from the
    // top down because mkdir creates one level only.
    const QStringList parts = target.mid(base.size() + 1).split(u'/');
    QString current = base;
    for (const QString &part : parts) {
        current += u'/' + part;
        if (::mkdir(QFile::encodeName(current).constData(), 0700) == 0) {
            m_ownChanges->recordWrite(current);
            continue;
        }
        const int err = errno;
        // A folder that exists is accepted, so repeated calls succeed, and it is not recorded
        // because nothing changed. A file under that name fails with EEXIST.
        if (err == EEXIST && QFileInfo(current).isDir())
            continue;
        vhSetError(error, posixError(err));
        return false;
    }
    return true;
}

bool VHPresenterProxy::fileExistsAtURL(const QString &path) const
{
    struct stat st {};
    // A link counts as existing even when its target is missing. Any failure of lstat, not only a
    // missing file, gives false.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

namespace {

void syncOrNote(const QString &folder, VHWriteGroup *folders)
{
    // With a group the folder is only noted there, so a caller with many changes need not pay for
    // a sync after each.
    if (folders)
        folders->noteFolder(folder);
    else
        VHAtomicFile::syncFolder(folder);
}

} // namespace

bool VHPresenterProxy::removeItemAtURL(const QString &path, VHError *error, VHWriteGroup *folders)
{
    const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        vhSetError(error, posixError(errno));
        return false;
    }
    const QFileInfo info(QDir::cleanPath(path));
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(native.constData()) != 0) {
            vhSetError(error, posixError(errno));
            return false;
        }
        m_ownChanges->recordRemoval(info.absoluteFilePath());
        syncOrNote(info.absolutePath(), folders);
        return true;
    }
    // One rename takes the whole folder away from its name, so readers find it complete or not at
    // all while its content is being deleted.
    const QByteArray hidden = QFile::encodeName(VHLeftovers::hiddenSibling(info.absoluteFilePath(),
                                                                           QStringLiteral("removing")));
    if (::rename(native.constData(), hidden.constData()) != 0) {
        vhSetError(error, posixError(errno));
        return false;
    }
    m_ownChanges->recordRemoval(info.absoluteFilePath());
    // Synced at once even in a group: the tree is emptied next, and it must
    // not come back half empty under its own name after a crash.
    VHAtomicFile::syncFolder(info.absolutePath());
    int err = 0;
    // The folder has already left its name, so leftovers under the hidden name are logged and the
    // removal still counts as done.
    if (!removeTree(hidden, &err))
        qCWarning(vhStoreLog) << "removeItemAtURL:" << QFile::decodeName(hidden) << std::strerror(err);
    return true;
}

bool VHPresenterProxy::moveItemAtURL(const QString &from, const QString &to, VHError *error, VHWriteGroup *folders)
{
    const QString source = QDir::cleanPath(from);
    const QString target = QDir::cleanPath(to);
    const QByteArray nativeSource = QFile::encodeName(source);
    const QByteArray nativeTarget = QFile::encodeName(target);
    // The kernel checks for the target and renames in one step, so an existing file is never
    // overwritten on this way.
    int result = ::renameat2(AT_FDCWD, nativeSource.constData(), AT_FDCWD, nativeTarget.constData(),
                             RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without no-replace renames.
        if (fileExistsAtURL(target)) {
            // Set by hand so that the common failure branch below reports it just as the
            // no-replace rename would.
            errno = EEXIST;
        } else {
            result = ::rename(nativeSource.constData(), nativeTarget.constData());
        }
    }
    if (result != 0) {
        vhSetError(error, posixError(errno));
        return false;
    }
    // A move shows up as two changes, one at each path, so both are recorded. Both parent folders
    // are synced as well, since each may have lost or gained an entry.
    m_ownChanges->recordRemoval(source);
    m_ownChanges->recordWrite(target);
    syncOrNote(QFileInfo(source).absolutePath(), folders);
    syncOrNote(QFileInfo(target).absolutePath(), folders);
    return true;
}

bool VHPresenterProxy::saveData(const QByteArray &data, const QString &path, VHError *error)
{
    QString text;
    int code = 0;
    if (!VHAtomicFile::write(path, data, &text, &code)) {
        vhSetError(error, VHError::posix(code, text));
        return false;
    }
    // Recorded only after the write succeeded, and under the cleaned path, because the watcher
    // asks with paths built from the cleaned package path.
    m_ownChanges->recordWrite(QDir::cleanPath(path));
    return true;
}

bool VHPresenterProxy::saveEncryptedData(const QByteArray &plain, const QString &path, VHError *error)
{
    // Encrypting comes before any file access, so a failure here leaves the file at the path as it
    // was.
    const std::optional<QByteArray> encrypted = m_crypto.encryptDataWithMasterPassword(plain, error);
    if (!encrypted)
        return false;
    return saveData(*encrypted, path, error);
}

std::optional<QByteArray> VHPresenterProxy::loadData(const QString &path, VHError *error)
{
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        QByteArray data;
        int err = 0;
        if (readWholeFile(path, &data, &err))
            return data;
        // A file that is gone stays gone; other failures may pass (a sync client
        // holding the file, an interrupted call), within a bound.
        const bool passing = err == EIO || err == EAGAIN || err == EINTR || err == EBUSY || err == ETXTBSY;
        // The coming pause is counted in: with a pause of 100 ms and a limit of 1000 ms, a failure
        // at 950 ms gives up, since 1050 exceeds the limit. The calling thread sleeps between
        // attempts.
        if (!passing || elapsed.elapsed() + m_options.retryPauseMs > m_options.retryLimitMs) {
            const VHError failure = posixError(err);
            qCWarning(vhStoreLog).noquote() << "loadData:" << path << failure.toString();
            vhSetError(error, failure);
            return std::nullopt;
        }
        QThread::msleep(static_cast<unsigned long>(m_options.retryPauseMs));
    }
}

std::optional<QByteArray> VHPresenterProxy::loadEncryptedData(const QString &path, VHError *error, qint64 *fileSize)
{
    std::optional<QByteArray> data = loadData(path, error);
    if (!data)
        return std::nullopt;
    // This is the encrypted size as read from disk. It is taken before the buffer is moved away,
    // and is set even if decryption then fails.
    if (fileSize)
        *fileSize = data->size();
    // Handing over the buffer lets it be decrypted in place, without a second copy of a large
    // body.
    return m_crypto.decryptDataInPlaceWithMasterPassword(std::move(*data), error);
}

std::unique_ptr<VHFileHandle> VHPresenterProxy::open(const QString &path, VHError *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    // Unlike loadData, this does not try again after a failure that might pass.
    if (fd < 0) {
        vhSetError(error, VHError::posix(errno, QCoreApplication::translate("VHPresenterProxy", "Open error")));
        return nullptr;
    }
    return std::make_unique<VHFileHandle>(fd);
}

// Appends to *entries and does not clear it. When reading fails midway, the entries found so far
// stay in the list and the result is false.
bool VHPresenterProxy::listFolder(const QString &folder, QList<Entry> *entries, VHError *error, FileSizes sizes)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        vhSetError(error, posixError(errno));
        return false;
    }
    const int fd = ::dirfd(dir);
    bool ok = true;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart,
        // so it must be zero before each call.
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) {
                vhSetError(error, posixError(errno));
                ok = false;
            }
            break;
        }
        // Leaves out hidden names, and with them "." and "..".
        if (entry->d_name[0] == '.')
            continue;
        // The entry type alone answers here, which saves a stat per file; size -1 marks a size
        // that was not read. Folders and entries of unknown type still go through the stat below.
        if (sizes == FileSizes::Skip && entry->d_type != DT_UNKNOWN && entry->d_type != DT_DIR) {
            entries->append({QFile::decodeName(entry->d_name), false, -1});
            continue;
        }
        struct stat st {};
        // Looked up relative to the open folder, without following links, so a link to a folder is
        // listed as no directory.
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue; // removed while we list
            vhSetError(error, posixError(errno));
            ok = false;
            break;
        }
        entries->append({QFile::decodeName(entry->d_name), S_ISDIR(st.st_mode), qint64(st.st_size)});
    }
    ::closedir(dir);
    return ok;
}

bool VHPresenterProxy::itemsAtURL(const QString &folder, QList<VHFileinfo> *entries, VHError *error) const
{
    QList<Entry> listed;
    const bool ok = listFolder(folder, &listed, error);
    // Runs even when listing failed, so the caller gets the entries found before the error along
    // with the false result.
    for (const Entry &entry : std::as_const(listed))
        entries->append(VHFileinfo(QUrl::fromLocalFile(folder + u'/' + entry.name), entry.directory, entry.size));
    return ok;
}

bool VHPresenterProxy::setupDefaultDatabase(const QByteArray &config, VHError *error)
{
    const QString parent = QFileInfo(m_package).absolutePath();
    if (!QDir().mkpath(parent)) {
        // mkpath returns only a bool, and errno may be 0 afterwards. EACCES then stands in, so
        // that the error never carries the code for success.
        vhSetError(error, posixError(errno ? errno : EACCES));
        return false;
    }
    // Both folders are new: a package that exists is never laid down again.
    for (const QString &folder : {m_package, VHPackagePaths::defaultFolder(m_package)}) {
        // An existing folder is a failure here, unlike in createDirectoryAtURL. Mode 0700 gives
        // access to the owner alone.
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
            vhSetError(error, posixError(errno));
            return false;
        }
        m_ownChanges->recordWrite(folder);
    }
    // Written last, since the config lies in the "default" folder made just above.
    return saveData(config, VHPackagePaths::configFile(m_package), error);
}
