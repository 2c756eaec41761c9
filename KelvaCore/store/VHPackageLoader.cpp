#include "VHPackageLoader.h"

#include "VHPackagePaths.h"
#include "VHPresenterProxy.h"
#include "VHStoreLog.h"
#include "VHStoreThreads.h"
#include "VHTypes.h"

#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <cerrno>

namespace {

struct Node
{
    VHItemPtr item;
    int parent = -1; // index of the parent node; -1 for the top level
    QString path;    // the file it was read from
    int folder = -1; // index of its folder in its level
    bool dropped = false;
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

struct Candidate
{
    int folder = 0;
    QString path;
    QString uuid; // the one its name gives
    VHItemPtr item;
    VHError error;
};

bool isAttachmentHolder(qint64 type)
{
    return type == VHItemTypeImages || type == VHItemTypeFolder;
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

VHPackageLoader::VHPackageLoader(VHPresenterProxy &presenter, const QString &owner)
    : m_presenter(presenter), m_owner(owner)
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
        QtConcurrent::blockingMap(&vhStorePool(), level, [&](Folder &folder) {
            vhYieldToOtherThreads(caller);
            folder.listed = VHPresenterProxy::listFolder(folder.path, &folder.entries, &folder.listError);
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
        for (int f = 0; f < level.size(); ++f) {
            const Folder &folder = level.at(f);
            if (!folder.listed) {
                // A folder removed by the other program while we load is simply gone.
                if (depth > 1 && folder.listError.code == ENOENT)
                    continue;
                vhSetError(error, folder.listError);
                return false;
            }
            for (const auto &entry : std::as_const(folder.entries)) {
                result->size += quint64(qMax<qint64>(entry.size, 0));
                if (entry.directory)
                    continue;
                const QString uuid = VHPackagePaths::recordUuidOfFile(entry.name);
                if (!uuid.isEmpty())
                    candidates.append({f, folder.path + u'/' + entry.name, uuid, nullptr, {}});
                else if (VHPackagePaths::isConflictCopy(entry.name))
                    ++result->conflictCopies;
            }
        }

        QtConcurrent::blockingMap(&vhStorePool(), candidates, [this, caller](Candidate &candidate) {
            vhYieldToOtherThreads(caller);
            const std::optional<QByteArray> plain = m_presenter.loadEncryptedData(candidate.path, &candidate.error);
            if (plain)
                candidate.item = VHItem::fromJSON(*plain, &candidate.error);
        });

        // Take the records in listing order.
        const int firstOfLevel = int(nodes.size());
        for (const Candidate &candidate : std::as_const(candidates)) {
            const Folder &folder = level.at(candidate.folder);
            if (!candidate.item) {
                qCWarning(vhStoreLog).noquote() << m_owner << QString(QStringLiteral("loadData: (") + candidate.path + u')')
                                                << candidate.error.toString();
                continue;
            }
            const QString uuid = candidate.item->uuid();
            if (uuid != candidate.uuid) {
                // A copy of another record under this one's name, or a damaged one.
                qCWarning(vhStoreLog).noquote() << m_owner << QString(QStringLiteral("loadData: (") + candidate.path + u')')
                                                << VHPackagePaths::invalidUuidError(uuid).toString();
                continue;
            }
            if (folder.parent >= 0 && isAttachmentHolder(nodes.at(folder.parent).item->type())
                && !folder.bodies.contains(uuid))
                continue; // an attachment without its body
            const int index = int(nodes.size());
            nodes.append({candidate.item, folder.parent, candidate.path, candidate.folder, false});
            const auto existing = byUuid.constFind(uuid);
            if (existing != byUuid.constEnd() && !isDead(nodes, *existing)) {
                qCWarning(vhStoreLog).noquote() << "WARNING: item uuid collision:" << uuid << QString(u'(' + candidate.path + u')');
                result->collided.insert(uuid);
                // The same file wins on every load, whatever order the folders list in.
                Node &other = nodes[*existing];
                if (other.path < candidate.path) {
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
