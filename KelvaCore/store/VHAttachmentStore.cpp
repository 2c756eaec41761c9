#include "VHAttachmentStore.h"

#include "VHAssert.h"
#include "VHAttachmentStream.h"
#include "VHCrypto.h"
#include "VHDatabase.h"
#include "VHFileCoordinator.h"
#include "VHLeftovers.h"
#include "VHOwnChanges.h"
#include "VHPackagePaths.h"
#include "VHPresenterProxy.h"
#include "VHStoreLog.h"
#include "VHStreamDelegate.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <openssl/crypto.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

VHError notOpen()
{
    return {VHDatabase::errorDomain(), VHDatabase::NotOpen, QStringLiteral("No database is open")};
}

VHError badFileName()
{
    return VHError::posix(EINVAL, QCoreApplication::translate("VHAttachmentStore", "Invalid file name"));
}

// The master key for one batch, wiped when the batch ends.
struct KeyCopy
{
    QByteArray bytes;
    explicit KeyCopy(const VHCrypto &crypto) : bytes(crypto.masterKey()) {}
    ~KeyCopy()
    {
        if (!bytes.isEmpty())
            OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    }
};

VHError itemGone()
{
    return {VHDatabase::errorDomain(), VHDatabase::ItemGone,
            QCoreApplication::translate("VHAttachmentStore",
                                        "The item that was to receive the file no longer exists.")};
}

// Whether `key` is still the master key in force.
bool keyIsCurrent(const VHCrypto &crypto, const QByteArray &key)
{
    QByteArray now = crypto.masterKey();
    const bool same = !now.isEmpty() && now == key;
    if (!now.isEmpty())
        OPENSSL_cleanse(now.data(), size_t(now.size()));
    return same;
}

VHError noKey()
{
    return {VHCrypto::errorDomain(), VHCrypto::NoMasterKey, QStringLiteral("The database is locked")};
}

// Loads of one attachment object run one at a time; objects share a few locks.
std::mutex &loadLockFor(const VHItem *item)
{
    static std::array<std::mutex, 64> locks;
    return locks[(quintptr(item) >> 4) % locks.size()];
}

void checkLinks(const VHItemPtr &attachment)
{
    VH_ASSERT(attachment && !attachment->uuid().isNull(), "UUID cannot be null.");
    const VHItemPtr parent = attachment->parentItem();
    VH_ASSERT(parent && !parent->uuid().isNull(), "ParentItem UUID cannot be null.");
}

} // namespace

std::optional<QString> VHAttachmentStore::bodyPath(const QString &package, const VHItem &attachment, VHError *error)
{
    const std::optional<QString> base = VHPackagePaths::recordBase(package, attachment, error);
    if (!base)
        return std::nullopt;
    return *base + u'.' + VHPackagePaths::dataExtension();
}

bool VHAttachmentStore::saveDataItems(const VHItemList &attachments, VHStreamDelegate *delegate, VHError *error)
{
    const KeyCopy key(m_database.crypto());
    bool all = true;
    for (const VHItemPtr &attachment : attachments) {
        checkLinks(attachment);
        VHError failure;
        bool saved = false;
        const bool goOn = saveOne(attachment, key.bytes, delegate, &saved, &failure);
        if (!saved) {
            if (all && !failure.isNull())
                vhSetError(error, failure);
            all = false;
        }
        if (!goOn) {
            all = false; // the rest of the batch is not saved
            break;
        }
    }
    return all;
}

bool VHAttachmentStore::saveOne(const VHItemPtr &attachment, const QByteArray &key, VHStreamDelegate *delegate,
                                bool *saved, VHError *error)
{
    // Where the body goes, as the records are now.
    std::shared_ptr<VHPresenterProxy> proxy;
    QString package;
    std::optional<QString> body;
    VHError failure;
    {
        std::lock_guard locked(m_database);
        proxy = m_database.m_proxy;
        // Nothing is encrypted for a database another program replaced.
        const auto keyCurrent = [&](const QString &p, VHError *e) { return m_database.writer().isOurKeyCurrent(p, e); };
        if (m_database.writePackage(keyCurrent, &failure)) {
            package = proxy->presentedItemURL();
            body = bodyPath(package, *attachment, &failure);
        }
    }
    const QString fileName =
        VHAttachmentStream::safeFileName(attachment->data().value(QStringLiteral("fileName")).toString());
    const QString origin = attachment->data().value(QStringLiteral("fileOrigin")).toString();
    if (body && fileName.isEmpty())
        failure = badFileName();
    else if (body && key.isEmpty())
        failure = noKey();
    if (!body || !failure.isNull()) {
        qCWarning(vhStoreLog).noquote() << "saveDataItems:" << failure.toString();
        vhSetError(error, failure);
        if (delegate) {
            delegate->failedToEncryptItem(&m_database, attachment, failure);
            return delegate->finishedEncryptingItem(&m_database, attachment);
        }
        return true;
    }

    // The body is encrypted without the store's lock and without holding the
    // package. It is written under a hidden name of this process in the
    // package's record folder, which no move of an item carries away, and
    // given its place below the item only together with its record; a crash
    // leaves a hidden leftover that a later start sweeps.
    const QString staged =
        VHLeftovers::hiddenSibling(VHPackagePaths::defaultFolder(package) + u'/' + QFileInfo(*body).fileName(),
                                   QStringLiteral("body"));
    QString written;
    const bool stop = VHAttachmentStream::run(&m_database, attachment, VHAttachmentStream::Direction::Encrypt,
                                              origin + u'/' + fileName, staged, key, delegate, &failure, &written);
    if (written.isEmpty()) {
        vhSetError(error, failure);
        return !stop;
    }
    if (stop) {
        QFile::remove(written);
        return false;
    }
    VHRecordWriter::Group group;
    if (!enterRecord(attachment, proxy, key, written, &group, &failure)) {
        qCWarning(vhStoreLog).noquote() << "saveDataItems:" << failure.toString();
        QFile::remove(written);
        vhSetError(error, failure);
        return true;
    }
    // Saved once its folder is durable; the record stays entered either way.
    *saved = VHDatabase::finishGroup(&group.files, true, {}, error);
    return true;
}

bool VHAttachmentStore::enterRecord(const VHItemPtr &attachment, const std::shared_ptr<VHPresenterProxy> &proxy,
                                    const QByteArray &key, const QString &staged, VHRecordWriter::Group *group,
                                    VHError *error)
{
    // The record is encrypted and written beside its place without the lock;
    // with it, the body and then the record are put in place and the record is
    // entered. The caller syncs the folders after.
    {
        std::lock_guard locked(m_database);
        if (m_database.m_proxy != proxy) {
            vhSetError(error, notOpen());
            return false;
        }
        m_database.writer().planGroup({attachment}, proxy->presentedItemURL(), group);
    }
    VHRecordWriter::stageGroup(group, m_database.crypto());
    std::lock_guard locked(m_database);
    return m_database.writePackage(
        [&](const QString &package, VHError *e) {
            if (m_database.m_proxy != proxy) {
                *e = notOpen();
                return false;
            }
            // The item may have moved meanwhile, or gone.
            const VHItemPtr parent = attachment->parentItem();
            if (!parent || !m_database.m_items.recordWithUID(parent->uuid())) {
                *e = itemGone();
                return false;
            }
            // Locked and opened with another database's key meanwhile: the body
            // would be unreadable there.
            if (!keyIsCurrent(m_database.crypto(), key)) {
                *e = {VHDatabase::errorDomain(), VHDatabase::DatabaseReplaced,
                      QStringLiteral("The database was replaced by another program")};
                return false;
            }
            const std::optional<QString> body = bodyPath(package, *attachment, e);
            if (!body)
                return false;
            if (const int code = VHAttachmentStream::placeNew(staged, *body); code != 0) {
                // A folder the other program removed reads as the item gone.
                *e = code == ENOENT ? itemGone() : VHError::posix(code, QString::fromLocal8Bit(std::strerror(code)));
                return false;
            }
            proxy->ownChanges().recordWrite(*body);
            group->files.noteFolder(QFileInfo(*body).path());
            m_database.writer().commitGroup(group, package, 0, group->saves.size());
            if (!group->all) {
                // No body without its record.
                if (QFile::remove(*body))
                    proxy->ownChanges().recordRemoval(*body);
                *e = group->failure;
                return false;
            }
            return true;
        },
        error);
}

bool VHAttachmentStore::decryptDataItems(const VHItemList &attachments, const QString &folder,
                                         VHStreamDelegate *delegate, QStringList *written, VHError *error)
{
    const KeyCopy key(m_database.crypto());
    bool all = true;
    for (const VHItemPtr &attachment : attachments) {
        checkLinks(attachment);
        VHError failure;
        std::optional<QString> body;
        {
            // The presenter and the record's links are read under the lock; the
            // stream itself runs without it.
            std::lock_guard locked(m_database);
            if (VHPresenterProxy *proxy = m_database.proxy())
                body = bodyPath(proxy->presentedItemURL(), *attachment, &failure);
            else
                failure = notOpen();
        }
        const QString fileName =
            VHAttachmentStream::safeFileName(attachment->data().value(QStringLiteral("fileName")).toString());
        if (body && fileName.isEmpty())
            failure = badFileName();
        else if (body && key.bytes.isEmpty())
            failure = noKey();
        bool stop = false;
        QString made;
        if (!body || !failure.isNull()) {
            qCWarning(vhStoreLog).noquote() << "decryptDataItems:" << failure.toString();
            if (delegate) {
                delegate->failedToEncryptItem(&m_database, attachment, failure);
                stop = !delegate->finishedEncryptingItem(&m_database, attachment);
            }
        } else {
            stop = VHAttachmentStream::run(&m_database, attachment, VHAttachmentStream::Direction::Decrypt, *body,
                                           folder + u'/' + fileName, key.bytes, delegate, &failure, &made);
        }
        if (made.isEmpty()) {
            if (all && !failure.isNull())
                vhSetError(error, failure);
            all = false;
        } else if (written) {
            written->append(made);
        }
        if (stop)
            break;
    }
    return all;
}

std::optional<QByteArray> VHAttachmentStore::loadDataForItem(const VHItemPtr &attachment, VHError *error)
{
    // The presenter and the record's place are read under the store's lock; the
    // body is read and decrypted without it, holding only the package (shared).
    // Never the other way round: the lock is not taken while the package is held.
    checkLinks(attachment);
    std::shared_ptr<VHPresenterProxy> proxy;
    std::optional<QString> body;
    VHError failure;
    {
        std::lock_guard locked(m_database);
        proxy = m_database.m_proxy;
        if (proxy)
            body = bodyPath(proxy->presentedItemURL(), *attachment, &failure);
        else
            failure = notOpen();
    }
    std::optional<QByteArray> result;
    if (body) {
        std::lock_guard serial(loadLockFor(attachment.get()));
        if (!VHFileCoordinator(proxy.get()).coordinateReading(
                proxy->presentedItemURL(), [&](const QString &) { result = proxy->loadEncryptedData(*body, &failure); },
                &failure))
            result.reset();
    }
    if (!result) {
        qCWarning(vhStoreLog).noquote() << "loadDataForItem:" << failure.toString();
        vhSetError(error, failure);
        return std::nullopt;
    }
    return result;
}
