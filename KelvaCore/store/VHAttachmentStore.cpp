#include "VHAttachmentStore.h"

#include "VHAssert.h"
#include "VHAttachmentStream.h"
#include "VHCrypto.h"
#include "VHDatabase.h"
#include "VHFileCoordinator.h"
#include "VHOwnChanges.h"
#include "VHPackagePaths.h"
#include "VHPresenterProxy.h"
#include "VHStoreLog.h"
#include "VHStreamDelegate.h"

#include <QCoreApplication>
#include <QFile>

#include <openssl/crypto.h>

#include <array>
#include <cerrno>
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
    std::lock_guard locked(m_database);
    VHPresenterProxy *proxy = m_database.proxy();
    if (!proxy) {
        vhSetError(error, notOpen());
        return false;
    }
    const KeyCopy key(m_database.crypto());
    bool all = true;
    VHError first;
    const auto fail = [&](const VHError &e) {
        if (all)
            first = e;
        all = false;
    };
    VHError coordination;
    const bool coordinated = VHFileCoordinator(proxy).coordinateWriting(
        proxy->presentedItemURL(),
        [&](const QString &package) {
            VHError replaced;
            if (!m_database.writer().isOurKeyCurrent(package, &replaced)) {
                qCWarning(vhStoreLog).noquote() << "saveDataItems:" << replaced.toString();
                fail(replaced);
                return;
            }
            for (const VHItemPtr &attachment : attachments) {
                checkLinks(attachment);
                VHError failure;
                const std::optional<QString> body = bodyPath(package, *attachment, &failure);
                const QString fileName = VHAttachmentStream::safeFileName(
                    attachment->data().value(QStringLiteral("fileName")).toString());
                const QString origin = attachment->data().value(QStringLiteral("fileOrigin")).toString();
                if (body && fileName.isEmpty())
                    failure = badFileName();
                else if (body && key.bytes.isEmpty())
                    failure = noKey();
                if (!body || !failure.isNull()) {
                    qCWarning(vhStoreLog).noquote() << "saveDataItems:" << failure.toString();
                    fail(failure);
                    if (delegate) {
                        delegate->failedToEncryptItem(&m_database, attachment, failure);
                        if (!delegate->finishedEncryptingItem(&m_database, attachment))
                            return;
                    }
                    continue;
                }
                QString written;
                const bool stop = VHAttachmentStream::run(&m_database, attachment,
                                                          VHAttachmentStream::Direction::Encrypt,
                                                          origin + u'/' + fileName, *body, key.bytes, delegate,
                                                          &failure, &written);
                if (!written.isEmpty()) {
                    proxy->ownChanges().recordWrite(written);
                    if (stop || !m_database.writer().saveRecord(attachment, package, &failure)) {
                        // No body without its record, and no record without its body.
                        QFile::remove(written);
                        proxy->ownChanges().recordRemoval(written);
                        if (!stop)
                            fail(failure);
                    }
                } else if (!failure.isNull()) {
                    fail(failure);
                }
                if (stop) {
                    all = false; // the rest of the batch is not saved
                    return;
                }
            }
        },
        &coordination);
    if (!coordinated)
        fail(coordination);
    if (!all)
        vhSetError(error, first);
    return all;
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
    // The store's lock first, as everywhere: a caller that already holds it must
    // not wait for a loader that waits for it.
    std::lock_guard locked(m_database);
    std::lock_guard serial(loadLockFor(attachment.get()));
    VHPresenterProxy *proxy = m_database.proxy();
    if (!proxy) {
        vhSetError(error, notOpen());
        return std::nullopt;
    }
    std::optional<QByteArray> result;
    VHError failure;
    const bool coordinated = VHFileCoordinator(proxy).coordinateReading(
        proxy->presentedItemURL(),
        [&](const QString &package) {
            checkLinks(attachment);
            if (const std::optional<QString> body = bodyPath(package, *attachment, &failure))
                result = proxy->loadEncryptedData(*body, &failure);
        },
        &failure);
    if (!coordinated || !result) {
        qCWarning(vhStoreLog).noquote() << "loadDataForItem:" << failure.toString();
        vhSetError(error, failure);
        return std::nullopt;
    }
    return result;
}
