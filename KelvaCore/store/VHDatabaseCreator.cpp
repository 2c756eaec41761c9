/*
 * Builds a new package inside one coordinated write and hands back an open presenter with its
 * configuration. create() first has createConfig() make the assets and set the password on the
 * crypto object, which the record writer then shares, so the config must come before the folders.
 * A package to be replaced is not touched while this goes on: the new one grows at a hidden
 * sibling path and is swapped in as the last step under the lock. The steps report into one
 * `failure`, and a single block after the write cleans up.
 */
#include "VHDatabaseCreator.h"

#include "VHConfigFile.h"
#include "VHCrypto.h"
#include "VHDatabase.h"
#include "VHFaultPoint.h"
#include "VHFileCoordinator.h"
#include "VHFileSignature.h"
#include "VHItemTable.h"
#include "VHPackageSwap.h"
#include "VHRecordWriter.h"
#include "VHStoreLog.h"
#include "VHTreeCopy.h"
#include "VHTypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace {

struct DefaultFolder
{
    // Only marked for translation here; create() looks up the text at run time, when the folder is
    // made.
    const char *title;
    VHFolderType type;
    qint64 sortIndex;
};

// The folders of a new database, in the order they are made.
constexpr DefaultFolder defaultFolders[] = {
    {QT_TRANSLATE_NOOP("VHDatabase", "Favorites"), VHFolderTypeFavorites, 0},
    {QT_TRANSLATE_NOOP("VHDatabase", "Web Logins"), VHFolderTypeWebLogins, 1},
    {QT_TRANSLATE_NOOP("VHDatabase", "Wallet"), VHFolderTypeWallet, 2},
    {QT_TRANSLATE_NOOP("VHDatabase", "Accounts"), VHFolderTypeAccounts, 3},
    {QT_TRANSLATE_NOOP("VHDatabase", "Other"), VHFolderTypeOther, 4},
    {QT_TRANSLATE_NOOP("VHDatabase", "Notes"), VHFolderTypeNotes, 5},
    {QT_TRANSLATE_NOOP("VHDatabase", "Pictures"), VHFolderTypePictures, 6},
    {QT_TRANSLATE_NOOP("VHDatabase", "Documents"), VHFolderTypeDocuments, 7},
    {QT_TRANSLATE_NOOP("VHDatabase", "Trash"), VHFolderTypeTrash, 8},
};

// Removes a package this program made itself and gave up on.
void removeOwnTree(const QString &path)
{
    // A missing folder counts as removed, and a failed removal is only logged, so the caller's
    // result does not depend on it.
    QDir dir(path);
    if (dir.exists() && !dir.removeRecursively())
        qCWarning(vhStoreLog).noquote() << "setupDefaultDatabaseWithPassword: cannot remove" << path;
}

} // namespace

VHDatabaseCreator::VHDatabaseCreator(VHCrypto &crypto, VHItemTable &items, VHPresenterDelegate *delegate,
                                     const VHPresenterProxy::Options &options)
    : m_crypto(crypto), m_items(items), m_delegate(delegate), m_options(options)
{
}

std::shared_ptr<VHPresenterProxy> VHDatabaseCreator::present(const QString &package)
{
    return std::make_shared<VHPresenterProxy>(package, m_delegate, m_crypto, m_options);
}

std::optional<QByteArray> VHDatabaseCreator::createConfig(const QString &password, QJsonObject *assets,
                                                          VHError *error)
{
    std::optional<QJsonObject> made = m_crypto.generateEncryptionAssets(password, error);
    if (!made)
        return std::nullopt;
    // Inserted before encoding, so the version is in the bytes for the file and in the assets
    // handed back alike.
    made->insert(QStringLiteral("databaseVersion"), VHConfigFile::databaseVersion);
    std::optional<QByteArray> bytes = VHConfigFile::encode(*made, error);
    if (!bytes)
        return std::nullopt;
    // Runs after encoding, so assets that cannot be encoded never reach the crypto object.
    // `assets` is filled only once all three steps have succeeded.
    if (!m_crypto.setPassword(password, *made, error))
        return std::nullopt;
    *assets = *made;
    return bytes;
}

std::optional<VHDatabaseCreator::Made> VHDatabaseCreator::create(const QString &password, const QString &package,
                                                                 Existing existing, VHError *error)
{
    // Stays empty unless there is something to replace: Replace with no package on disk takes the
    // same path as Refuse and builds directly at `package`.
    QString building;
    if (existing == Existing::Replace && QFileInfo::exists(package))
        building = VHTreeCopy::hiddenSibling(package, QStringLiteral("creating"));
    const QString at = building.isEmpty() ? package : building;
    QString old; // where the replaced package lies after the swap
    // True once the tree at `at` counts as this call's own and may be deleted on failure. It stays
    // false when the lock was not had, the package already existed or setup failed with EEXIST, so
    // a tree found there is left alone.
    bool made = false;
    bool ok = false;
    VHError failure;
    Made result;
    std::shared_ptr<VHPresenterProxy> proxy;
    const std::optional<QByteArray> config = createConfig(password, &result.configuration, &failure);
    if (config) {
        proxy = present(at);
        const std::optional<VHFileSignature> noSignature; // nothing to check the key against yet
        VHRecordWriter writer({m_items, m_crypto, proxy, result.configuration, noSignature});
        const bool coordinated = VHFileCoordinator(proxy.get()).coordinateWriting(package, [&](const QString &p) {
            // Checked with the lock held, so a package that appeared since the look above is
            // refused too, even for Replace.
            if (building.isEmpty() && QFileInfo::exists(p)) {
                failure = {VHDatabase::errorDomain(), VHDatabase::AlreadyExists,
                           QStringLiteral("A database already exists at %1").arg(p)};
                return;
            }
            if (!proxy->setupDefaultDatabase(*config, &failure)) {
                // Only what this call laid down is removed again.
                made = failure.code != EEXIST && QFileInfo::exists(at);
                return;
            }
            made = true;
            VHItemList folders;
            for (const DefaultFolder &folder : defaultFolders) {
                folders.append(VHItem::itemWithTitle(QCoreApplication::translate("VHDatabase", folder.title),
                                                     folder.type, folder.sortIndex));
            }
            for (const VHItemPtr &folder : std::as_const(folders)) {
                if (!writer.saveRecord(folder, at, &failure))
                    return;
            }
            // The swap happens while the real package's lock is still held and after every folder
            // was saved, so a half-filled package is never installed.
            if (!building.isEmpty() && !VHPackageSwap::install(building, p, &old, &failure))
                return;
            ok = true;
        }, &failure);
        if (!coordinated)
            ok = false;
    }

    if (!ok) {
        qCWarning(vhStoreLog).noquote() << "setupDefaultDatabaseWithPassword:" << failure.toString();
        // There is no proxy when the config could not be made; otherwise it is closed before the
        // tree it presents is deleted.
        if (proxy)
            proxy->close();
        proxy.reset();
        if (made)
            removeOwnTree(at);
        vhSetError(error, failure);
        return std::nullopt;
    }
    if (!building.isEmpty()) {
        // This proxy presents the hidden name, which the swap has emptied of its meaning, so a new
        // one is made for the final path.
        proxy->close();
        proxy = present(package);
    }
    VHFaultPoint::hit("create.removeOld");
    // Nothing was replaced when `old` is empty. A failed removal does not fail the call, as the
    // new package is already in place.
    if (!old.isEmpty())
        removeOwnTree(old);
    result.proxy = std::move(proxy);
    return result;
}
