#include "VHRecordWriter.h"

#include "VHAssert.h"
#include "VHConfigFile.h"
#include "VHCrypto.h"
#include "VHDatabase.h"
#include "VHItemTable.h"
#include "VHPackagePaths.h"
#include "VHPresenterProxy.h"
#include "VHStoreLog.h"
#include "VHTypes.h"

namespace {

bool holdsAttachments(qint64 type)
{
    return type == VHItemTypeImages || type == VHItemTypeFolder;
}

} // namespace

bool VHRecordWriter::isOurKeyCurrent(const QString &package, VHError *error) const
{
    // Another program may have replaced the database since this one unlocked it,
    // and the key manager keeps its key across a lock: records written with it
    // would be unreadable there, and our config would lock its items away. Runs
    // inside the coordinated write, so the config cannot change while we look.
    if (!m_state.configSignature || !m_state.crypto.hasMasterKey())
        return true; // a database being made, or nothing to write with anyway
    const QString path = VHPackagePaths::configFile(package);
    const std::optional<VHFileSignature> now = VHFileSignature::of(path);
    std::optional<QJsonObject> configuration;
    if (now && *now == *m_state.configSignature) {
        configuration = m_state.configuration;
    } else if (now) {
        // Changed since our last pass: a password changed elsewhere keeps the key.
        VHError ignored;
        if (const std::optional<QByteArray> bytes = m_state.proxy->loadData(path, &ignored))
            configuration = VHConfigFile::decode(*bytes, &ignored);
    }
    if (configuration && m_state.crypto.holdsMasterKeyOf(*configuration))
        return true;
    vhSetError(error, {VHDatabase::errorDomain(), VHDatabase::DatabaseReplaced,
                       QStringLiteral("The database was replaced by another program")});
    return false;
}

bool VHRecordWriter::saveRecords(const VHItemList &items, const QString &package, VHError *error)
{
    if (!isOurKeyCurrent(package, error)) {
        qCWarning(vhStoreLog).noquote() << "saveItem:" << error->toString();
        return false;
    }
    bool all = true;
    for (const VHItemPtr &item : items) {
        VHError one;
        if (!saveRecord(item, package, &one)) {
            if (all)
                vhSetError(error, one);
            all = false;
        }
    }
    return all;
}

bool VHRecordWriter::saveRecord(const VHItemPtr &item, const QString &package, VHError *error)
{
    VH_ASSERT(item && !item->uuid().isNull(), "UUID cannot be null.");
    VHPresenterProxy &proxy = *m_state.proxy;
    const QString uuid = item->uuid();
    // The parent as the store knows it: a caller may hand in a copy.
    VHItemPtr parent = item->parentItem();
    if (parent) {
        VH_ASSERT(!parent->uuid().isNull(), "ParentItem UUID cannot be null.");
        parent = m_state.items.storedParent(parent);
    }
    const VHItemPtr grandparent = parent ? parent->parentItem() : nullptr;
    VHError failure;
    const std::optional<QString> base = VHPackagePaths::recordBase(
        package, uuid, parent ? parent->uuid() : QString(), grandparent ? grandparent->uuid() : QString(), &failure);
    bool ok = base.has_value();
    if (ok && !parent) {
        ok = proxy.createDirectoryAtURL(*base, &failure);
        if (!ok)
            qCWarning(vhStoreLog).noquote() << "saveItem:createDirectoryAtURL:" << failure.toString();
    } else if (ok) {
        ok = proxy.createDirectoryAtURL(base->left(base->lastIndexOf(u'/')), &failure);
        if (ok && holdsAttachments(item->type()))
            ok = proxy.createDirectoryAtURL(*base, &failure);
    }
    if (ok) {
        const QByteArray json = item->toJSON(&failure);
        ok = !json.isEmpty()
             && proxy.saveEncryptedData(json, *base + u'.' + VHPackagePaths::itemExtension(), &failure);
    }
    if (!ok) {
        qCWarning(vhStoreLog).noquote() << "saveItem:" << failure.toString();
        vhSetError(error, failure);
        return false;
    }
    m_state.items.enterSaved(item, parent);
    return true;
}

bool VHRecordWriter::removeRecordFiles(const QString &base, VHError *error)
{
    VHPresenterProxy &proxy = *m_state.proxy;
    // The record first: once it is gone the item is gone, whatever remains.
    const QString suffixes[] = {u'.' + VHPackagePaths::itemExtension(), u'.' + VHPackagePaths::dataExtension(),
                                QString()};
    for (const QString &suffix : suffixes) {
        const QString path = base + suffix;
        if (!proxy.fileExistsAtURL(path))
            continue;
        if (!proxy.removeItemAtURL(path, error))
            return false;
    }
    return true;
}

bool VHRecordWriter::removeRecord(const VHItemPtr &item, const QString &package, VHError *error)
{
    const std::optional<QString> base = VHPackagePaths::recordBase(package, *item, error);
    if (!base || !removeRecordFiles(*base, error)) {
        qCWarning(vhStoreLog).noquote() << "deleteItem:" << error->toString();
        return false;
    }
    // An item goes with its attachments, whose files went with its folder.
    if (item->parentItem())
        m_state.items.enterRemoved(item);
    else
        m_state.items.enterRemovedFolder(item);
    return true;
}

bool VHRecordWriter::removeRecords(const VHItemList &items, const QString &package, const char *logTag,
                                   VHError *error)
{
    bool all = true;
    for (const VHItemPtr &item : items) {
        VH_ASSERT(item && !item->uuid().isNull(), "UUID cannot be null.");
        const VHItemPtr parent = item->parentItem();
        VH_ASSERT(parent && !parent->uuid().isNull(), "ParentItem UUID cannot be null.");
        VHError one;
        const std::optional<QString> base = VHPackagePaths::recordBase(package, *item, &one);
        if (!base || !removeRecordFiles(*base, &one)) {
            qCWarning(vhStoreLog).noquote() << logTag << one.toString();
            if (all)
                vhSetError(error, one);
            all = false;
            continue;
        }
        m_state.items.enterRemoved(item);
    }
    return all;
}

bool VHRecordWriter::moveRecords(const VHItemList &items, const VHItemPtr &folder, const QString &package,
                                 VHError *error)
{
    VHPresenterProxy &proxy = *m_state.proxy;
    bool all = true;
    for (const VHItemPtr &item : items) {
        VH_ASSERT(item && !item->uuid().isNull(), "UUID cannot be null.");
        const VHItemPtr parent = item->parentItem();
        VH_ASSERT(parent && !parent->uuid().isNull(), "ParentItem UUID cannot be null.");
        if (parent == folder)
            continue;
        VHError one;
        const std::optional<QString> from = VHPackagePaths::recordBase(package, *item, &one);
        const std::optional<QString> to =
            from ? VHPackagePaths::recordBase(package, item->uuid(), folder->uuid(), {}, &one) : std::nullopt;
        const QString itemSuffix = u'.' + VHPackagePaths::itemExtension();
        bool ok = from && to;
        bool movedFolder = false;
        if (ok && proxy.fileExistsAtURL(*from)) {
            ok = proxy.createDirectoryAtURL(to->left(to->lastIndexOf(u'/')), &one)
                 && proxy.moveItemAtURL(*from, *to, &one);
            movedFolder = ok;
        }
        if (ok) {
            ok = proxy.createDirectoryAtURL(to->left(to->lastIndexOf(u'/')), &one)
                 && proxy.moveItemAtURL(*from + itemSuffix, *to + itemSuffix, &one);
            if (!ok && movedFolder) {
                VHError ignored;
                if (!proxy.moveItemAtURL(*to, *from, &ignored))
                    qCWarning(vhStoreLog).noquote() << "moveItems:toFolder:" << ignored.toString();
            }
        }
        if (!ok) {
            qCWarning(vhStoreLog).noquote() << "moveItems:toFolder:" << one.toString();
            if (all)
                vhSetError(error, one);
            all = false;
            continue;
        }
        m_state.items.enterMoved(item, folder);
    }
    return all;
}
