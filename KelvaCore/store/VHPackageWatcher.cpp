#include "VHPackageWatcher.h"

#include "VHOwnChanges.h"
#include "VHPresenterDelegate.h"
#include "VHStoreLog.h"
#include "VHStoreThreads.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>

#include <dirent.h>

namespace {
// Folders below the package that are watched: default (1), its folders (2) and
// the items holding attachments (3); hosts (1) has no subfolders of interest.
constexpr int deepestFolder = 3;
} // namespace

VHPackageWatcher::VHPackageWatcher(const QString &package, std::shared_ptr<VHOwnChanges> ownChanges,
                                   std::shared_ptr<VHPresenterGate> gate, int settleMs)
    : m_package(QDir::cleanPath(package))
    , m_parent(QFileInfo(m_package).absolutePath())
    , m_ownChanges(std::move(ownChanges))
    , m_gate(std::move(gate))
    , m_settleMs(settleMs)
{
}

VHPackageWatcher::~VHPackageWatcher() = default;

void VHPackageWatcher::start()
{
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &VHPackageWatcher::directoryChanged);
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(m_settleMs);
    connect(m_settle, &QTimer::timeout, this, &VHPackageWatcher::flush);

    if (QFileInfo(m_parent).isDir())
        m_watcher->addPath(m_parent);
    m_packageSignature = VHFileSignature::of(m_package);
    watchTree(m_package, 0);
}

void VHPackageWatcher::directoryChanged(const QString &folder)
{
    // inotify reports each rename of a burst; one look after it settles is enough.
    m_dirty.insert(folder);
    if (!m_settle->isActive())
        m_settle->start();
}

void VHPackageWatcher::flush()
{
    if (m_dirty.isEmpty())
        return;
    Outcome outcome;
    const bool done = m_ownChanges->runWhenIdle([&] {
        const QSet<QString> dirty = std::exchange(m_dirty, {});
        if (dirty.contains(m_parent))
            processParent(outcome);
        for (const QString &folder : dirty) {
            if (folder != m_parent)
                processFolder(folder, outcome);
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
    if (!outcome.packageGone && !outcome.appeared && outcome.changedPath.isEmpty())
        return;
    qCDebug(vhStoreLog).noquote() << "presenter: foreign change" << m_package << outcome.changedPath
                                  << outcome.appeared << outcome.packageGone;
    std::lock_guard guard(m_gate->mutex);
    VHPresenterDelegate *delegate = m_gate->delegate;
    if (!delegate)
        return;
    if (outcome.packageGone)
        delegate->accommodatePresentedItemDeletion();
    if (outcome.appeared || outcome.packageGone)
        delegate->presentedItemDidChange();
    else
        delegate->presentedSubitemDidChangeAtURL(outcome.changedPath);
}

void VHPackageWatcher::processParent(Outcome &outcome)
{
    const std::optional<VHFileSignature> now = VHFileSignature::of(m_package);
    const bool same = now.has_value() == m_packageSignature.has_value()
                      && (!now || (now->directory == m_packageSignature->directory
                                   && now->inode == m_packageSignature->inode));
    if (same)
        return;
    const bool own = m_ownChanges->isOwnChange(m_package, now);
    if (m_packageSignature)
        forgetTree(m_package);
    if (now && now->directory)
        watchTree(m_package, 0);
    m_packageSignature = now;
    if (own)
        return;
    if (now)
        outcome.appeared = true;
    else
        outcome.packageGone = true;
}

void VHPackageWatcher::processFolder(const QString &folder, Outcome &outcome)
{
    const auto known = m_listings.constFind(folder);
    if (known == m_listings.constEnd())
        return;
    const QHash<QString, VHFileSignature> before = *known;
    const bool exists = QFileInfo(folder).isDir();
    const QHash<QString, VHFileSignature> now = exists ? listing(folder) : QHash<QString, VHFileSignature>();
    const int depth = depthOf(folder);

    QSet<QString> names;
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        names.insert(it.key());
    for (auto it = now.constBegin(); it != now.constEnd(); ++it)
        names.insert(it.key());

    for (const QString &name : std::as_const(names)) {
        const auto was = before.constFind(name);
        const auto is = now.constFind(name);
        const bool hadIt = was != before.constEnd();
        const bool hasIt = is != now.constEnd();
        if (hadIt && hasIt && *was == *is)
            continue;
        const QString path = folder + u'/' + name;
        const bool own = m_ownChanges->isOwnChange(path, hasIt ? std::optional(*is) : std::nullopt);

        const bool folderGone = hadIt && was->directory && (!hasIt || !is->directory || is->inode != was->inode);
        const bool folderNew = hasIt && is->directory && (!hadIt || !was->directory || is->inode != was->inode);
        if (folderGone)
            forgetTree(path);
        if (folderNew)
            watchTree(path, depth + 1);
        if (own)
            continue;
        if (!hadIt)
            outcome.appeared = true;
        else
            outcome.changedPath = path;
    }
    if (exists) {
        m_listings.insert(folder, now);
    } else {
        forgetTree(folder);
        if (folder == m_package && !m_ownChanges->isOwnChange(m_package, std::nullopt))
            outcome.packageGone = true;
    }
}

void VHPackageWatcher::watchTree(const QString &folder, int depth)
{
    // Level by level, each level's folders listed at once.
    QStringList level;
    if (depth <= deepestFolder && QFileInfo(folder).isDir())
        level.append(folder);
    while (!level.isEmpty()) {
        const QList<QHash<QString, VHFileSignature>> listings =
            QtConcurrent::blockingMapped<QList<QHash<QString, VHFileSignature>>>(&vhStorePool(), level, &listing);
        QStringList next;
        for (int i = 0; i < level.size(); ++i) {
            const QString &path = level.at(i);
            m_listings.insert(path, listings.at(i));
            const int childDepth = depth + 1;
            if (childDepth > deepestFolder)
                continue;
            const QString name = QFileInfo(path).fileName();
            // Below the package only "default" and "hosts"; below "hosts" nothing.
            if (depthOf(path) == 1 && name != QStringLiteral("default"))
                continue;
            for (auto it = listings.at(i).constBegin(); it != listings.at(i).constEnd(); ++it) {
                if (!it->directory)
                    continue;
                if (childDepth == 1 && it.key() != QStringLiteral("default") && it.key() != QStringLiteral("hosts"))
                    continue;
                next.append(path + u'/' + it.key());
            }
        }
        m_watcher->addPaths(level);
        level = next;
        ++depth;
    }
}

void VHPackageWatcher::forgetTree(const QString &folder)
{
    const QString prefix = folder + u'/';
    QStringList gone;
    for (auto it = m_listings.begin(); it != m_listings.end();) {
        if (it.key() == folder || it.key().startsWith(prefix)) {
            gone.append(it.key());
            it = m_listings.erase(it);
        } else {
            ++it;
        }
    }
    if (!gone.isEmpty())
        m_watcher->removePaths(gone);
}

int VHPackageWatcher::depthOf(const QString &folder) const
{
    if (folder == m_package)
        return 0;
    return int(folder.mid(m_package.size()).count(u'/'));
}

QHash<QString, VHFileSignature> VHPackageWatcher::listing(const QString &folder)
{
    QHash<QString, VHFileSignature> entries;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return entries;
    const int fd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        if (const std::optional<VHFileSignature> signature = VHFileSignature::at(fd, entry->d_name))
            entries.insert(QFile::decodeName(entry->d_name), *signature);
    }
    ::closedir(dir);
    return entries;
}
