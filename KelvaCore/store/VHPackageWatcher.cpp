#include "VHPackageWatcher.h"

#include "VHOwnChanges.h"
#include "VHPackagePaths.h"
#include "VHPresenterDelegate.h"
#include "VHStoreLog.h"
#include "VHStoreThreads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folders below the package that are watched: default and hosts (1), the
// folders of default (2) and the items holding attachments (3).
constexpr int deepestFolder = 3;

constexpr uint32_t treeMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB
                              | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
// The deepest folder above the package that exists: its entry on the way down
// appearing or vanishing, and itself going. The folders above it: only
// themselves going, so that no entry of theirs costs an event.
constexpr uint32_t selfMask = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t parentMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_EXCL_UNLINK | selfMask;

// The visible subfolders of `folder`, found by entry type; only entries whose
// type the file system does not give cost a stat.
QStringList subfolders(const QString &folder)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    const int fd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        bool isDir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDir = ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (isDir)
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    return names;
}

} // namespace

VHPackageWatcher::VHPackageWatcher(const QString &package, std::shared_ptr<VHOwnChanges> ownChanges,
                                   std::shared_ptr<VHPresenterGate> gate, int settleMs)
    : m_package(QDir::cleanPath(package))
    , m_packageName(QFileInfo(m_package).fileName())
    , m_parent(QFileInfo(m_package).absolutePath())
    , m_ownChanges(std::move(ownChanges))
    , m_gate(std::move(gate))
    , m_settleMs(settleMs)
{
}

VHPackageWatcher::~VHPackageWatcher()
{
    if (m_notifier)
        m_notifier->setEnabled(false);
    if (m_fd >= 0)
        ::close(m_fd);
}

void VHPackageWatcher::start(bool whole)
{
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(m_settleMs);
    connect(m_settle, &QTimer::timeout, this, &VHPackageWatcher::flush);

    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        qCWarning(vhStoreLog).noquote() << "presenter: cannot watch" << m_package << std::strerror(errno);
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &VHPackageWatcher::readEvents);

    watchAbove();
    m_packageSignature = VHFileSignature::of(m_package);
    watchTree(m_package, 0, whole ? deepestFolder : 1);
}

void VHPackageWatcher::watchBelowDefault()
{
    // "default" is watched already: a folder made there meanwhile was added by
    // its event, and adding it again changes nothing.
    watchTree(VHPackagePaths::defaultFolder(m_package), 1, deepestFolder);
}

void VHPackageWatcher::readEvents()
{
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                m_overflowed = true;
                continue;
            }
            if (const auto above = m_above.constFind(event->wd); above != m_above.constEnd()) {
                // A folder above going (moved, removed, unmounted) or the next
                // one down coming or going: the package may be elsewhere now.
                if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED))
                    || (event->len > 0 && !above->isEmpty() && QFile::decodeName(event->name) == *above))
                    m_parentDirty = true;
                continue;
            }
            const auto folder = m_folders.constFind(event->wd);
            if (folder == m_folders.constEnd())
                continue;
            if (event->mask & IN_IGNORED) {
                // The folder is gone, or we stopped watching it.
                if (m_watches.value(*folder, -1) == event->wd)
                    m_watches.remove(*folder);
                m_folders.erase(folder);
                continue;
            }
            if (event->len == 0 || event->name[0] == '\0') {
                if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) && *folder == m_package)
                    m_parentDirty = true;
                continue;
            }
            const QString name = QFile::decodeName(event->name);
            // Temp files of atomic writes.
            if (name.startsWith(u'.'))
                continue;
            const QString path = *folder + u'/' + name;
            const bool created = event->mask & (IN_CREATE | IN_MOVED_TO);
            if (event->mask & IN_ISDIR) {
                // A folder's times and modes say nothing of what it holds (sync
                // engines set them after filling it); its entries report themselves.
                if (!(event->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)))
                    continue;
                if (event->mask & (IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))
                    forgetTree(path);
                const int depth = depthOf(path);
                if (created && isWatchedFolder(path, depth))
                    watchTree(path, depth, deepestFolder);
            }
            noteEntry(path, created);
        }
    }
    if (!m_settle->isActive() && (!m_dirty.isEmpty() || m_parentDirty || m_overflowed))
        m_settle->start();
}

void VHPackageWatcher::noteEntry(const QString &path, bool created)
{
    bool &wasCreated = m_dirty[path];
    wasCreated = wasCreated || created;
}

void VHPackageWatcher::flush()
{
    if (m_dirty.isEmpty() && !m_parentDirty && !m_overflowed)
        return;
    Outcome outcome;
    const bool done = m_ownChanges->runWhenIdle([&] {
        if (std::exchange(m_parentDirty, false))
            processParent(outcome);
        if (std::exchange(m_overflowed, false)) {
            qCInfo(vhStoreLog).noquote() << "presenter: too many changes at once, the package is read whole" << m_package;
            outcome.incomplete = true;
        }
        const QHash<QString, bool> dirty = std::exchange(m_dirty, {});
        for (auto it = dirty.constBegin(); it != dirty.constEnd(); ++it) {
            const std::optional<VHFileSignature> now = VHFileSignature::of(it.key());
            if (m_ownChanges->isOwnChange(it.key(), now))
                continue;
            outcome.paths.append(it.key());
            if (it.value() && now)
                outcome.appeared = true;
            else
                outcome.changedPath = it.key();
        }
    });
    if (!done) {
        // This program is writing: its records are not complete yet.
        m_settle->start();
        return;
    }
    forward(outcome);
}

void VHPackageWatcher::forward(const Outcome &outcome)
{
    if (!outcome.packageGone && !outcome.appeared && !outcome.incomplete && outcome.changedPath.isEmpty())
        return;
    qCDebug(vhStoreLog).noquote() << "presenter: foreign change" << m_package << outcome.paths.size()
                                  << outcome.changedPath << outcome.appeared << outcome.packageGone;
    std::lock_guard guard(m_gate->mutex);
    VHPresenterDelegate *delegate = m_gate->delegate;
    if (!delegate)
        return;
    delegate->presentedSubitemsDidChange(outcome.paths, !outcome.incomplete);
    if (outcome.packageGone)
        delegate->accommodatePresentedItemDeletion();
    if (outcome.appeared || outcome.packageGone || outcome.incomplete)
        delegate->presentedItemDidChange();
    else
        delegate->presentedSubitemDidChangeAtURL(outcome.changedPath);
}

void VHPackageWatcher::watchAbove()
{
    for (auto it = m_above.constBegin(); it != m_above.constEnd(); ++it)
        ::inotify_rm_watch(m_fd, it.key());
    m_above.clear();
    if (m_fd < 0)
        return;
    // From the folder holding the package upwards, to the first one that is
    // there; that one watches for the next one down, all above it for themselves.
    QString next = m_packageName;
    QString folder = m_parent;
    bool deepestFound = false;
    for (;;) {
        const QByteArray path = QFile::encodeName(folder);
        const int wd = ::inotify_add_watch(m_fd, path.constData(), deepestFound ? selfMask : parentMask);
        if (wd >= 0) {
            m_above.insert(wd, deepestFound ? QString() : next);
            deepestFound = true;
        } else if (errno != ENOENT && errno != ENOTDIR && errno != EACCES) {
            qCWarning(vhStoreLog).noquote() << "presenter: cannot watch" << folder << std::strerror(errno);
        }
        const QString up = QFileInfo(folder).path();
        if (up == folder || folder.isEmpty())
            break;
        if (!deepestFound)
            next = QFileInfo(folder).fileName();
        folder = up;
    }
}

void VHPackageWatcher::processParent(Outcome &outcome)
{
    // A folder above may have gone or come back: the watches follow the path.
    watchAbove();
    const std::optional<VHFileSignature> now = VHFileSignature::of(m_package);
    const bool same = now.has_value() == m_packageSignature.has_value()
                      && (!now || (now->directory == m_packageSignature->directory
                                   && now->inode == m_packageSignature->inode));
    if (same)
        return;
    const bool own = m_ownChanges->isOwnChange(m_package, now);
    forgetTree(m_package);
    if (now && now->directory)
        watchTree(m_package, 0, deepestFolder);
    m_packageSignature = now;
    if (own)
        return;
    // Another package in its place: nothing known of the old one holds.
    outcome.incomplete = true;
    if (now)
        outcome.appeared = true;
    else
        outcome.packageGone = true;
}

bool VHPackageWatcher::isWatchedFolder(const QString &folder, int depth) const
{
    if (depth < 0 || depth > deepestFolder)
        return false;
    if (depth == 0)
        return true;
    const QString relative = folder.mid(m_package.size() + 1);
    if (depth == 1)
        return relative == VHPackagePaths::defaultFolderName() || relative == VHPackagePaths::hostsFolderName();
    // Below "hosts" nothing is of interest.
    return relative.startsWith(VHPackagePaths::defaultFolderName() + u'/');
}

void VHPackageWatcher::watchTree(const QString &folder, int depth, int lastDepth)
{
    if (m_fd < 0 || !isWatchedFolder(folder, depth))
        return;
    // Level by level; the watch comes before the listing, so a folder made in
    // between is both listed and reported.
    QStringList level{folder};
    for (; !level.isEmpty() && depth <= lastDepth; ++depth) {
        for (const QString &path : std::as_const(level)) {
            const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), treeMask);
            if (wd < 0) {
                if (errno != ENOENT && errno != ENOTDIR)
                    qCWarning(vhStoreLog).noquote() << "presenter: cannot watch" << path << std::strerror(errno);
                continue;
            }
            m_folders.insert(wd, path);
            m_watches.insert(path, wd);
        }
        if (depth == lastDepth)
            break;
        const QList<QStringList> names =
            QtConcurrent::blockingMapped<QList<QStringList>>(&vhStorePool(), level, &subfolders);
        QStringList next;
        for (int i = 0; i < level.size(); ++i) {
            for (const QString &name : names.at(i)) {
                const QString path = level.at(i) + u'/' + name;
                if (isWatchedFolder(path, depth + 1))
                    next.append(path);
            }
        }
        level = next;
    }
}

void VHPackageWatcher::forgetTree(const QString &folder)
{
    const QString prefix = folder + u'/';
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (it.key() == folder || it.key().startsWith(prefix)) {
            ::inotify_rm_watch(m_fd, it.value());
            m_folders.remove(it.value());
            it = m_watches.erase(it);
        } else {
            ++it;
        }
    }
}

int VHPackageWatcher::depthOf(const QString &folder) const
{
    if (folder == m_package)
        return 0;
    if (!folder.startsWith(m_package + u'/'))
        return -1;
    return int(folder.mid(m_package.size()).count(u'/'));
}
