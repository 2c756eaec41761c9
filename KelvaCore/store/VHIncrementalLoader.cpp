#include "VHIncrementalLoader.h"

#include "VHPackagePaths.h"
#include "VHPresenterProxy.h"
#include "VHStoreLog.h"
#include "VHStoreThreads.h"
#include "VHTypes.h"
#include "VHUtils.h"

#include <QFileInfo>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

namespace {

bool holdsAttachments(qint64 type)
{
    return type == VHItemTypeImages || type == VHItemTypeFolder;
}

// The file base (path without extension) of a record by its parent links.
QString baseOf(const QString &defaultFolder, const VHItem &record)
{
    QString base = u'/' + record.uuid();
    for (VHItemPtr above = record.parentItem(); above; above = above->parentItem())
        base.prepend(u'/' + above->uuid());
    return defaultFolder + base;
}

struct Slot
{
    QString file;   // the ".item" file
    QString base;   // the file without extension: the record's folder
    QString dir;    // the folder holding the file
    QString uuid;
    QString parent; // uuid; empty at the top level
    int depth = 0;  // 1 for the folders of default
    VHItemPtr fresh;
    bool hasBody = false;
    VHError error;
    bool read = false;
    bool damaged = false; // there, but it cannot be read, decrypted or parsed
};

} // namespace

VHIncrementalLoader::Plan VHIncrementalLoader::plan(const QString &package, const QStringList &paths,
                                                    const QHash<QString, VHItemPtr> &before)
{
    Plan plan;
    plan.package = package;
    plan.before = before;
    const QString defaultFolder = VHPackagePaths::defaultFolder(package);
    const QString itemSuffix = u'.' + VHPackagePaths::itemExtension();
    const QString dataSuffix = u'.' + VHPackagePaths::dataExtension();
    QSet<QString> files, folders;
    for (const QString &path : paths) {
        if (!path.startsWith(defaultFolder + u'/'))
            continue; // host items and the package itself are read on their own
        const QStringList parts = path.mid(defaultFolder.size() + 1).split(u'/');
        if (parts.size() > 3)
            continue;
        const QString dir = path.left(path.lastIndexOf(u'/'));
        const QString &name = parts.last();
        if (VHPackagePaths::isConflictCopy(name)) {
            plan.conflictCopies.append(path);
        } else if (!VHPackagePaths::recordUuidOfFile(name).isEmpty()) {
            files.insert(path);
        } else if (parts.size() == 3 && name.endsWith(dataSuffix)) {
            files.insert(dir + u'/' + name.chopped(dataSuffix.size()) + itemSuffix);
        } else if (parts.size() < 3 && VHUtils::isCanonicalUUID(name)) {
            // A record's folder: whatever is in it now, and whatever the store
            // holds below that record there.
            folders.insert(path);
            const VHItemPtr record = before.value(name);
            if (!record || baseOf(defaultFolder, *record) != path)
                continue;
            const auto addBelow = [&](const auto &self, const VHItemPtr &parent, const QString &base) -> void {
                for (const VHItemPtr &child : parent->childItems()) {
                    files.insert(base + u'/' + child->uuid() + itemSuffix);
                    self(self, child, base + u'/' + child->uuid());
                }
            };
            addBelow(addBelow, record, path);
        }
    }
    plan.files = files.values();
    plan.folders = folders.values();
    return plan;
}

VHIncrementalLoader::VHIncrementalLoader(VHPresenterProxy &presenter, const QString &owner)
    : m_presenter(presenter), m_owner(owner)
{
}

VHIncrementalLoader::Outcome VHIncrementalLoader::load(const Plan &plan, const QSet<QString> &collided)
{
    Outcome outcome;
    const QString defaultFolder = VHPackagePaths::defaultFolder(plan.package);
    const QString itemSuffix = u'.' + VHPackagePaths::itemExtension();
    const QString dataSuffix = u'.' + VHPackagePaths::dataExtension();

    // The files to look at: those planned, and everything in the folders named,
    // level by level (a folder that appeared may hold folders of its own).
    QSet<QString> files(plan.files.cbegin(), plan.files.cend());
    QSet<QString> listedFolders;
    QStringList level = plan.folders;
    while (!level.isEmpty()) {
        QStringList next;
        for (const QString &folder : std::as_const(level)) {
            QList<VHPresenterProxy::Entry> entries;
            VHError ignored;
            if (!VHPresenterProxy::listFolder(folder, &entries, &ignored))
                continue; // gone: the records below it are looked for all the same
            listedFolders.insert(folder);
            const int depth = int(folder.mid(defaultFolder.size()).count(u'/'));
            for (const VHPresenterProxy::Entry &entry : std::as_const(entries)) {
                if (entry.directory) {
                    if (depth < 3 && VHUtils::isCanonicalUUID(entry.name))
                        next.append(folder + u'/' + entry.name);
                } else if (!VHPackagePaths::recordUuidOfFile(entry.name).isEmpty()) {
                    files.insert(folder + u'/' + entry.name);
                }
            }
        }
        level = next;
    }

    QList<Slot> slots;
    slots.reserve(files.size());
    for (const QString &file : std::as_const(files)) {
        Slot slot;
        slot.file = file;
        slot.dir = file.left(file.lastIndexOf(u'/'));
        slot.uuid = VHPackagePaths::recordUuidOfFile(file.mid(slot.dir.size() + 1));
        slot.base = slot.dir + u'/' + slot.uuid;
        const QStringList parts = slot.dir.mid(defaultFolder.size()).split(u'/', Qt::SkipEmptyParts);
        slot.depth = int(parts.size()) + 1;
        slot.parent = parts.isEmpty() ? QString() : parts.last();
        slots.append(slot);
    }
    const QThread *caller = QThread::currentThread();
    const VHError gone = VHError::posix(ENOENT, {});
    QtConcurrent::blockingMap(&vhStorePool(), slots, [this, caller, &dataSuffix, &gone](Slot &slot) {
        vhYieldToOtherThreads(caller);
        if (!m_presenter.fileExistsAtURL(slot.file))
            return;
        slot.read = true;
        const std::optional<QByteArray> plain = m_presenter.loadEncryptedData(slot.file, &slot.error);
        if (plain)
            slot.fresh = VHItem::fromJSON(*plain, &slot.error);
        // A file that vanished between the look and the read is gone, not damaged.
        slot.damaged = !slot.fresh && !(slot.error.domain == gone.domain && slot.error.code == gone.code);
        if (slot.fresh && slot.fresh->uuid() != slot.uuid) {
            slot.error = VHPackagePaths::invalidUuidError(slot.fresh->uuid());
            slot.fresh = nullptr;
        }
        if (!slot.fresh) {
            qCWarning(vhStoreLog).noquote() << m_owner << QString(QStringLiteral("loadData: (") + slot.file + u')')
                                            << slot.error.toString();
        }
        slot.hasBody = m_presenter.fileExistsAtURL(slot.dir + u'/' + slot.uuid + dataSuffix);
    });
    outcome.filesRead = int(std::count_if(slots.cbegin(), slots.cend(), [](const Slot &s) { return s.read; }));

    for (const Slot &slot : std::as_const(slots)) {
        outcome.looked.append(slot.file);
        if (slot.damaged)
            outcome.damaged.append(slot.file);
    }

    // Parents are decided before their children.
    std::sort(slots.begin(), slots.end(), [](const Slot &a, const Slot &b) {
        return a.depth != b.depth ? a.depth < b.depth : a.file < b.file;
    });
    QHash<QString, QList<int>> byUuid;
    QStringList order;
    for (int i = 0; i < slots.size(); ++i) {
        QList<int> &list = byUuid[slots.at(i).uuid];
        if (list.isEmpty())
            order.append(slots.at(i).uuid);
        list.append(i);
    }

    // What stands after the pass: decided here, else as the pass found it.
    struct Standing
    {
        VHItemPtr record; // the one children attach to
        QString base;
        qint64 type = 0;
        bool gone = false;
    };
    QHash<QString, Standing> decided;
    const auto standing = [&](const QString &uuid) -> Standing {
        const auto it = decided.constFind(uuid);
        if (it != decided.constEnd())
            return *it;
        const VHItemPtr record = plan.before.value(uuid);
        if (!record)
            return {nullptr, {}, 0, true};
        // A record under one that went goes too.
        for (VHItemPtr above = record->parentItem(); above; above = above->parentItem()) {
            const auto up = decided.constFind(above->uuid());
            if (up != decided.constEnd() && (up->gone || up->record != above))
                return {nullptr, {}, 0, true};
        }
        return {record, baseOf(defaultFolder, *record), record->type(), false};
    };

    VHItemTable::Changes &changes = outcome.changes;
    QStringList unlisted;
    for (const QString &uuid : std::as_const(order)) {
        if (collided.contains(uuid)) {
            outcome.needsFullLoad = true;
            return outcome;
        }
        const VHItemPtr record = plan.before.value(uuid);
        const QString currentBase = record ? baseOf(defaultFolder, *record) : QString();
        bool currentLooked = false;
        QList<int> candidates;
        for (int index : byUuid.value(uuid)) {
            const Slot &slot = slots.at(index);
            if (slot.base == currentBase)
                currentLooked = true;
            if (!slot.fresh)
                continue;
            // A record counts only under a parent that stands where its file lies,
            // and an attachment only with its body.
            if (!slot.parent.isEmpty()) {
                const Standing parent = standing(slot.parent);
                if (parent.gone || parent.base != slot.dir)
                    continue;
                if (holdsAttachments(parent.type) && !slot.hasBody)
                    continue;
            }
            candidates.append(index);
        }
        // The file the record was read from, untouched, is one of its files still.
        const bool currentStands = record && !currentLooked && !standing(uuid).gone;
        if (candidates.size() + (currentStands ? 1 : 0) > 1) {
            outcome.needsFullLoad = true; // one uuid in two files: only a full load picks the same winner
            return outcome;
        }
        if (currentStands) {
            decided.insert(uuid, standing(uuid));
            continue;
        }
        if (candidates.isEmpty()) {
            decided.insert(uuid, {nullptr, {}, 0, true});
            if (record)
                changes.removed.append(record);
            continue;
        }
        const Slot &slot = slots.at(candidates.first());
        const VHItemPtr fresh = slot.fresh;
        fresh->setParentItem(slot.parent.isEmpty() ? nullptr : standing(slot.parent).record);
        if (listedFolders.contains(slot.base))
            fresh->setCached(true);
        // A record new at this place brings what its folder holds.
        if ((!record || slot.base != currentBase) && slot.depth < 3 && !listedFolders.contains(slot.base)
            && !plan.folders.contains(slot.base) && QFileInfo(slot.base).isDir())
            unlisted.append(slot.base);
        if (!record) {
            changes.added.append(fresh);
            decided.insert(uuid, {fresh, slot.base, fresh->type(), false});
            continue;
        }
        if (holdsAttachments(record->type()) != holdsAttachments(fresh->type())) {
            outcome.needsFullLoad = true; // its attachments are read by another rule now
            return outcome;
        }
        changes.refreshed.append({record, fresh});
        if (slot.base != currentBase)
            changes.moved.append({record, fresh});
        decided.insert(uuid, {record, slot.base, fresh->type(), false});
    }
    if (!unlisted.isEmpty()) {
        // Once more with those folders read too: what is in them may decide more.
        Plan wider = plan;
        wider.files = files.values();
        wider.folders = QStringList(listedFolders.cbegin(), listedFolders.cend()) + unlisted;
        return load(wider, collided);
    }
    return outcome;
}
