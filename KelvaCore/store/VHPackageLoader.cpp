#include "VHPackageLoader.h"

#include "VHPackagePaths.h"
#include "VHPresenterProxy.h"
#include "VHStoreLog.h"
#include "VHStoreThreads.h"
#include "VHTypes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <cerrno>
#include <sys/stat.h>

namespace {

struct Node
{
    VHItemPtr item;
    int parent = -1;    // index of the parent node; -1 for the top level
    QString folderPath; // the folder and name of the file it was read from
    QString name;
    int folder = -1; // index of its folder in its level
    bool dropped = false;

    QString path() const { return folderPath + u'/' + name; }
};

// One folder of the package to read: the records in it are children of `parent`.
struct Folder
{
    QString path;
    int parent = -1;
    QList<VHPresenterProxy::Entry> entries;
    QSet<QString> bodies;  // names of ".data" files, without extension
    QSet<QString> folders; // names of subfolders
    bool listed = false;
    VHError listError;
};

// A file of a folder's listing. The workers tell what it is and read it, so the
// one thread that gathers them does no more than a step per file.
struct Candidate
{
    int folder = 0;
    int entry = 0;   // its index in the folder's entries
    QString uuid;    // the one its name gives; empty for a file that holds no record
    qint64 size = 0; // as read, or as listed
    bool conflictCopy = false;
    VHItemPtr item;
    VHError error;
};

bool isAttachmentHolder(qint64 type)
{
    return type == VHItemTypeImages || type == VHItemTypeFolder;
}

// A file that vanished while the load ran is gone, not damaged.
bool isDamage(const VHError &error)
{
    const VHError gone = VHError::posix(ENOENT, {});
    return !(error.domain == gone.domain && error.code == gone.code);
}

// The record files below a folder that is not entered, since its own record
// could not be read: none of them can be shown.
QStringList recordFilesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!VHPackagePaths::recordUuidOfFile(it.fileName()).isEmpty())
            files.append(path);
    }
    return files;
}

bool isDead(const QList<Node> &nodes, int index)
{
    for (int i = index; i >= 0; i = nodes.at(i).parent) {
        if (nodes.at(i).dropped)
            return true;
    }
    return false;
}

} // namespace

VHPackageLoader::VHPackageLoader(VHPresenterProxy &presenter, const QString &owner, VHStoreWork work)
    : m_presenter(presenter), m_owner(owner), m_work(work)
{
}

bool VHPackageLoader::load(const QString &package, Result *result, VHError *error)
{
    QList<Node> nodes;
    QHash<QString, int> byUuid;
    QList<Folder> level{{VHPackagePaths::defaultFolder(package), -1, {}, {}, {}, false, {}}};
    const QString dataSuffix = u'.' + VHPackagePaths::dataExtension();

    const QThread *caller = QThread::currentThread();
    for (int depth = 1; depth <= 3 && !level.isEmpty(); ++depth) {
        // List this level's folders, all at once, then pick the files to read.
        // A record file's size comes with its reading, not from a look at each.
        QtConcurrent::blockingMap(&vhStorePool(m_work), level, [&](Folder &folder) {
            if (m_work == VHStoreWork::Background)
                vhYieldToOtherThreads(caller);
            folder.listed = VHPresenterProxy::listFolder(folder.path, &folder.entries, &folder.listError,
                                                         VHPresenterProxy::FileSizes::Skip);
            if (!folder.listed)
                return;
            for (const auto &entry : std::as_const(folder.entries)) {
                if (entry.directory)
                    folder.folders.insert(entry.name);
                else if (entry.name.endsWith(dataSuffix))
                    folder.bodies.insert(entry.name.chopped(dataSuffix.size()));
            }
        });
        QList<Candidate> candidates;
        qsizetype listed = 0;
        for (const Folder &folder : std::as_const(level))
            listed += folder.entries.size();
        candidates.reserve(listed);
        for (int f = 0; f < level.size(); ++f) {
            const Folder &folder = level.at(f);
            if (!folder.listed) {
                // A folder removed by the other program while we load is simply gone.
                if (depth > 1 && folder.listError.code == ENOENT)
                    continue;
                vhSetError(error, folder.listError);
                return false;
            }
            for (int e = 0; e < folder.entries.size(); ++e) {
                const VHPresenterProxy::Entry &entry = folder.entries.at(e);
                if (entry.directory)
                    result->size += quint64(qMax<qint64>(entry.size, 0));
                else
                    candidates.append({f, e, {}, 0, false, nullptr, {}});
            }
        }

        QtConcurrent::blockingMap(&vhStorePool(m_work), candidates, [this, caller, &level](Candidate &candidate) {
            if (m_work == VHStoreWork::Background)
                vhYieldToOtherThreads(caller);
            const Folder &folder = level.at(candidate.folder);
            const VHPresenterProxy::Entry &entry = folder.entries.at(candidate.entry);
            candidate.uuid = VHPackagePaths::recordUuidOfFile(entry.name);
            if (candidate.uuid.isEmpty()) {
                candidate.conflictCopy = VHPackagePaths::isConflictCopy(entry.name);
                candidate.size = entry.size;
                if (candidate.size < 0) {
                    struct stat st {};
                    const QByteArray path = QFile::encodeName(folder.path + u'/' + entry.name);
                    candidate.size = ::lstat(path.constData(), &st) == 0 ? qint64(st.st_size) : 0;
                }
                return;
            }
            const std::optional<QByteArray> plain =
                m_presenter.loadEncryptedData(folder.path + u'/' + entry.name, &candidate.error, &candidate.size);
            if (plain)
                candidate.item = VHItem::fromJSON(*plain, &candidate.error);
        });

        // Take the records in listing order.
        const int firstOfLevel = int(nodes.size());
        nodes.reserve(nodes.size() + candidates.size());
        byUuid.reserve(byUuid.size() + candidates.size());
        for (const Candidate &candidate : std::as_const(candidates)) {
            const Folder &folder = level.at(candidate.folder);
            const QString &name = folder.entries.at(candidate.entry).name;
            result->size += quint64(qMax<qint64>(candidate.size, 0));
            if (candidate.uuid.isEmpty()) {
                if (candidate.conflictCopy)
                    ++result->conflictCopies;
                continue;
            }
            if (!candidate.item) {
                qCWarning(vhStoreLog).noquote() << m_owner
                                                << QString(QStringLiteral("loadData: (") + folder.path + u'/' + name + u')')
                                                << candidate.error.toString();
                if (isDamage(candidate.error)) {
                    result->unreadable.append(folder.path + u'/' + name);
                    if (folder.folders.contains(candidate.uuid))
                        result->unreadable += recordFilesBelow(folder.path + u'/' + candidate.uuid);
                }
                continue;
            }
            const QString uuid = candidate.item->uuid();
            if (uuid != candidate.uuid) {
                // A copy of another record under this one's name, or a damaged one.
                qCWarning(vhStoreLog).noquote() << m_owner
                                                << QString(QStringLiteral("loadData: (") + folder.path + u'/' + name + u')')
                                                << VHPackagePaths::invalidUuidError(uuid).toString();
                continue;
            }
            if (folder.parent >= 0 && isAttachmentHolder(nodes.at(folder.parent).item->type())
                && !folder.bodies.contains(uuid))
                continue; // an attachment without its body
            const int index = int(nodes.size());
            nodes.append({candidate.item, folder.parent, folder.path, name, candidate.folder, false});
            const auto existing = byUuid.constFind(uuid);
            if (existing != byUuid.constEnd() && !isDead(nodes, *existing)) {
                const QString path = nodes.at(index).path();
                qCWarning(vhStoreLog).noquote() << "WARNING: item uuid collision:" << uuid << QString(u'(' + path + u')');
                result->collided.insert(uuid);
                // The same file wins on every load, whatever order the folders list in.
                Node &other = nodes[*existing];
                if (other.path() < path) {
                    nodes[index].dropped = true;
                    continue;
                }
                other.dropped = true;
            }
            byUuid.insert(uuid, index);
        }

        // The folders of the next level: those named after a record read here.
        QList<Folder> next;
        for (int i = firstOfLevel; i < nodes.size(); ++i) {
            if (nodes.at(i).dropped)
                continue;
            const QString uuid = nodes.at(i).item->uuid();
            const Folder &holder = level.at(nodes.at(i).folder);
            if (holder.folders.contains(uuid))
                next.append({holder.path + u'/' + uuid, i, {}, {}, {}, false, {}});
        }
        for (const Folder &folder : std::as_const(level)) {
            if (folder.listed && folder.parent >= 0)
                nodes[folder.parent].item->setCached(true);
        }
        level = next;
    }

    if (result->conflictCopies > 0) {
        qCInfo(vhStoreLog).noquote() << m_owner << "conflict copies left for the sync tool, not loaded:"
                                     << result->conflictCopies;
    }

    // Link the tree of the records that stand.
    result->table.reserve(nodes.size());
    for (int i = 0; i < nodes.size(); ++i) {
        if (isDead(nodes, i))
            continue;
        const Node &node = nodes.at(i);
        result->table.insert(node.item->uuid(), node.item);
        if (node.parent < 0) {
            node.item->setParentItem(nullptr);
            result->folders.append(node.item);
        } else {
            const VHItemPtr &parent = nodes.at(node.parent).item;
            node.item->setParentItem(parent);
            parent->childItems().append(node.item);
        }
    }
    return true;
}
