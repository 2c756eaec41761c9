#include "VHDatabase.h"

#include "VHAssert.h"
#include "VHBackups.h"
#include "VHConfigFile.h"
#include "VHCrypto.h"
#include "VHFaultPoint.h"
#include "VHFileCoordinator.h"
#include "VHHostItemStore.h"
#include "VHLeftoverSweeper.h"
#include "VHPackageLoader.h"
#include "VHPackagePaths.h"
#include "VHPackageSwap.h"
#include "VHPresenterProxy.h"
#include "VHPrivateFolder.h"
#include "VHStoreLog.h"
#include "VHTreeCopy.h"
#include "VHTypes.h"
#include "VHUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

namespace {

VHError storeError(VHDatabase::ErrorCode code, const QString &text)
{
    return {VHDatabase::errorDomain(), code, text};
}

struct DefaultFolder
{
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

bool holdsAttachments(qint64 type)
{
    return type == VHItemTypeImages || type == VHItemTypeFolder;
}

// Removes a package this program made itself and gave up on.
void removeOwnTree(const QString &path)
{
    QDir dir(path);
    if (dir.exists() && !dir.removeRecursively())
        qCWarning(vhStoreLog).noquote() << "setupDefaultDatabaseWithPassword: cannot remove" << path;
}

} // namespace

// ---------------------------------------------------------------------------
// Life cycle

VHDatabase &VHDatabase::sharedInstance()
{
    // Never destroyed: the update thread may still run while the program exits.
    static VHDatabase *instance = new VHDatabase(Environment());
    return *instance;
}

VHDatabase::VHDatabase(QObject *parent) : VHDatabase(Environment(), parent) {}

VHDatabase::VHDatabase(const Environment &environment, QObject *parent)
    : QObject(parent)
    , m_env(environment)
    , m_locations(environment.sharedContainer)
    , m_crypto(environment.crypto ? environment.crypto : &VHCrypto::sharedInstance())
    , m_hostItems(std::make_unique<VHHostItemStore>())
{
}

VHDatabase::~VHDatabase()
{
    {
        std::lock_guard guard(m_requestGuard);
        m_stopping = true;
    }
    m_runRequested.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    std::lock_guard locked(*this);
    destroyProxy();
}

QString VHDatabase::describe() const
{
    return QStringLiteral("<VHDatabase: 0x%1>").arg(quintptr(this), 0, 16);
}

void VHDatabase::sleepMs(int ms) const
{
    if (ms <= 0)
        return;
    if (m_env.sleep)
        m_env.sleep(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---------------------------------------------------------------------------
// Locations and config

QString VHDatabase::localStorageURL() const
{
    return m_locations.localStorageURL();
}

QString VHDatabase::cloudURL()
{
    return VHStoreLocations::cloudURL();
}

QByteArray VHDatabase::configKey()
{
    return VHConfigFile::configKey();
}

bool VHDatabase::checkDatabaseAtURL(const QString &package)
{
    return VHConfigFile::checkDatabaseAtURL(package);
}

bool VHDatabase::isDatabaseInCloud() const
{
    return false;
}

bool VHDatabase::isDatabaseLocally() const
{
    return checkDatabaseAtURL(localStorageURL());
}

QString VHDatabase::storageURL() const
{
    std::lock_guard guard(m_fieldsMutex);
    return m_storageURL;
}

void VHDatabase::setStorageURL(const QString &folder)
{
    std::lock_guard guard(m_fieldsMutex);
    m_storageURL = folder;
}

QByteArray VHDatabase::cloudToken() const
{
    std::lock_guard guard(m_fieldsMutex);
    return m_cloudToken;
}

void VHDatabase::setCloudToken(const QByteArray &token)
{
    // No identity change can be observed here: iCloud never exists on this platform.
    std::lock_guard guard(m_fieldsMutex);
    m_cloudToken = token;
}

void VHDatabase::changeStorageType(VHDatabaseStorageType type, const QString &folder, const QByteArray &token)
{
    VH_ASSERT(type != VHDatabaseStorageTypeCloud || !token.isEmpty(),
              "No token was sent for VHDatabaseStorageTypeCloud");
    std::lock_guard locked(*this);
    destroyProxy();
    setState(VHDatabaseStateNone);
    setStorageType(type);
    setStorageURL(folder);
    setCloudToken(token);
    if (type != VHDatabaseStorageTypeUndefined || !folder.isEmpty())
        setupProxy();
}

void VHDatabase::resetState()
{
    std::lock_guard locked(*this);
    destroyProxy();
    setState(VHDatabaseStateNone);
    setStorageType(VHDatabaseStorageTypeUndefined);
    setStorageURL({});
    setCloudToken({});
}

void VHDatabase::setupProxy()
{
    QString package;
    const QString folder = storageURL();
    const VHDatabaseStorageType type = storageType();
    if (!folder.isEmpty()) {
        package = VHStoreLocations::packageInFolder(folder);
    } else {
        VH_ASSERT(type != VHDatabaseStorageTypeUndefined, "No storage type is set.");
        if (type == VHDatabaseStorageTypeLocal)
            package = localStorageURL();
        else if (type == VHDatabaseStorageTypeCloud)
            package = cloudURL();
    }
    if (!package.isEmpty()) {
        destroyProxy();
        VHPresenterProxy::Options options;
        options.retryLimitMs = m_env.readRetryLimitMs;
        options.settleMs = m_env.watcherSettleMs;
        m_proxy = std::make_shared<VHPresenterProxy>(package, static_cast<VHPresenterDelegate *>(this), *m_crypto, options);
        ++m_epoch;
    } else if (type == VHDatabaseStorageTypeCloud) {
        setState(VHDatabaseStateCloudUnavailable);
    }
}

void VHDatabase::destroyProxy()
{
    ++m_epoch;
    m_configSignature.reset();
    if (m_proxy) {
        m_proxy->close();
        m_proxy.reset();
    }
}

QString VHDatabase::databaseURL() const
{
    std::lock_guard locked(const_cast<VHDatabase &>(*this));
    return m_proxy ? m_proxy->presentedItemURL() : QString();
}

QJsonObject VHDatabase::configuration() const
{
    std::lock_guard locked(const_cast<VHDatabase &>(*this));
    return m_configuration;
}

std::optional<QJsonObject> VHDatabase::loadConfig(const QString &package, VHError *error)
{
    const QString path = VHPackagePaths::configFile(package);
    // The signature is taken before the read: a change while reading shows on the next pass.
    m_configSignature = VHFileSignature::of(path);
    VHError failure;
    std::optional<QJsonObject> configuration;
    if (!m_proxy) {
        failure = storeError(NotOpen, QStringLiteral("No database is open"));
    } else if (const std::optional<QByteArray> bytes = m_proxy->loadData(path, &failure)) {
        configuration = VHConfigFile::decode(*bytes, &failure);
    }
    if (!configuration) {
        qCWarning(vhStoreLog).noquote() << describe() << "loadConfig:" << failure.toString();
        vhSetError(error, failure);
    }
    return configuration;
}

std::optional<QByteArray> VHDatabase::createConfig(const QString &password, VHError *error)
{
    std::optional<QJsonObject> assets = m_crypto->generateEncryptionAssets(password, error);
    if (!assets)
        return std::nullopt;
    assets->insert(QStringLiteral("databaseVersion"), VHConfigFile::databaseVersion);
    std::optional<QByteArray> bytes = VHConfigFile::encode(*assets, error);
    if (!bytes)
        return std::nullopt;
    if (!m_crypto->setPassword(password, *assets, error))
        return std::nullopt;
    m_configuration = *assets;
    m_password = password;
    return bytes;
}

bool VHDatabase::isConfigUpdated(const QString &package) const
{
    if (!m_configSignature)
        return false;
    const std::optional<VHFileSignature> now = VHFileSignature::of(VHPackagePaths::configFile(package));
    return now && *now != *m_configSignature;
}

bool VHDatabase::isDatabaseDeleted(const QString &package)
{
    for (int attempt = 0; attempt < m_env.deletionProbeTries; ++attempt) {
        if (QFileInfo(package).isDir() && QFileInfo::exists(VHPackagePaths::configFile(package)))
            return false;
        sleepMs(m_env.deletionProbePauseMs);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Password and creation

void VHDatabase::setPassword(const QString &password)
{
    std::lock_guard locked(*this);
    if (password.isNull() && !m_password.isNull()) {
        setState(VHDatabaseStateConfigChanged);
        updateCache();
    } else if (m_password.isNull() || password != m_password) {
        updateCache();
    }
    m_password = password;
}

QString VHDatabase::getPassword() const
{
    std::lock_guard locked(const_cast<VHDatabase &>(*this));
    return m_password;
}

bool VHDatabase::validatePassword(const QString &password)
{
    std::lock_guard locked(*this);
    return !m_password.isNull() && password == m_password;
}

bool VHDatabase::changePassword(const QString &oldPassword, const QString &newPassword, VHError *error)
{
    std::lock_guard locked(*this);
    if (m_password.isNull() || oldPassword != m_password) {
        vhSetError(error, storeError(WrongPassword, QCoreApplication::translate("VHDatabase", "Wrong Password.")));
        return false;
    }
    if (newPassword.isEmpty()) {
        vhSetError(error, storeError(WrongPassword, QStringLiteral("The new password is empty")));
        return false;
    }
    QJsonObject written;
    VHError failure;
    const bool ok = writePackage([&](const QString &package, VHError *e) {
        if (!isOurKeyCurrent(package, e))
            return false;
        const std::optional<QJsonObject> assets = m_crypto->changePassword(newPassword, m_configuration, e);
        if (!assets)
            return false;
        const std::optional<QByteArray> bytes = VHConfigFile::encode(*assets, e);
        if (!bytes || !m_proxy->saveData(*bytes, VHPackagePaths::configFile(package), e))
            return false;
        written = *assets;
        // Our own change: a later pass must not take it for the other program's.
        m_configSignature = VHFileSignature::of(VHPackagePaths::configFile(package));
        return true;
    }, &failure);
    if (!ok) {
        qCWarning(vhStoreLog).noquote() << "changePassword:newPassword:" << failure.toString();
        vhSetError(error, failure);
        return false;
    }
    m_configuration = written;
    m_password = newPassword;
    return true;
}

QString VHDatabase::packageForCreation(VHError *error) const
{
    if (storageType() == VHDatabaseStorageTypeDropbox) {
        const QString folder = storageURL();
        if (folder.isEmpty()) {
            vhSetError(error, storeError(NoLocation, QStringLiteral("No folder is chosen for the database")));
            return {};
        }
        return VHStoreLocations::packageInFolder(folder);
    }
    return localStorageURL();
}

bool VHDatabase::setupDefaultDatabaseWithPassword(const QString &password, VHError *error, Creation creation)
{
    VH_ASSERT(!password.isEmpty(), "Password length must be > 0");
    std::lock_guard locked(*this);
    VHError failure;
    const QString package = packageForCreation(&failure);
    if (package.isEmpty()) {
        vhSetError(error, failure);
        return false;
    }
    destroyProxy();
    m_items.clear();

    // A replacement is made whole under a hidden name and swapped in at the
    // end, so a crash at any instant leaves the old package or the new one.
    QString building;
    if (creation == Creation::ReplaceExisting && QFileInfo::exists(package))
        building = VHTreeCopy::hiddenSibling(package, QStringLiteral("creating"));
    const QString at = building.isEmpty() ? package : building;
    QString old; // where the replaced package lies after the swap
    bool made = false;
    bool ok = false;
    const std::optional<QByteArray> config = createConfig(password, &failure);
    if (config) {
        VHPresenterProxy::Options options;
        options.retryLimitMs = m_env.readRetryLimitMs;
        options.settleMs = m_env.watcherSettleMs;
        m_proxy = std::make_shared<VHPresenterProxy>(at, static_cast<VHPresenterDelegate *>(this), *m_crypto, options);
        ++m_epoch;
        const bool coordinated = VHFileCoordinator(m_proxy.get()).coordinateWriting(package, [&](const QString &p) {
            if (building.isEmpty() && QFileInfo::exists(p)) {
                failure = storeError(AlreadyExists, QStringLiteral("A database already exists at %1").arg(p));
                return;
            }
            if (!m_proxy->setupDefaultDatabase(*config, &failure)) {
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
                if (!doSaveItem(folder, at, &failure))
                    return;
            }
            if (!building.isEmpty() && !VHPackageSwap::install(building, p, &old, &failure))
                return;
            ok = true;
        }, &failure);
        if (!coordinated)
            ok = false;
    }

    if (!ok) {
        qCWarning(vhStoreLog).noquote() << "setupDefaultDatabaseWithPassword:" << failure.toString();
        destroyProxy();
        if (made)
            removeOwnTree(at);
        m_items.clear();
        m_configuration = {};
        m_password = QString();
        setState(VHDatabaseStateNone);
        vhSetError(error, failure);
        return false;
    }
    if (!building.isEmpty()) {
        destroyProxy();
        VHPresenterProxy::Options options;
        options.retryLimitMs = m_env.readRetryLimitMs;
        options.settleMs = m_env.watcherSettleMs;
        m_proxy = std::make_shared<VHPresenterProxy>(package, static_cast<VHPresenterDelegate *>(this), *m_crypto,
                                                     options);
        ++m_epoch;
    }
    VHFaultPoint::hit("create.removeOld");
    if (!old.isEmpty())
        removeOwnTree(old);
    m_configSignature = VHFileSignature::of(VHPackagePaths::configFile(package));
    setState(VHDatabaseStateLoaded);
    return true;
}

// ---------------------------------------------------------------------------
// Update thread

void VHDatabase::lock()
{
    m_lock.lock();
    if (m_lockDepth++ == 0)
        m_lockHeld.start();
}

void VHDatabase::unlock()
{
    if (--m_lockDepth == 0) {
        const qint64 held = m_lockHeld.nsecsElapsed();
        qint64 longest = m_maxLockHoldNs.load();
        while (held > longest && !m_maxLockHoldNs.compare_exchange_weak(longest, held)) {
        }
    }
    m_lock.unlock();
}

double VHDatabase::maxLockHoldMs() const
{
    return double(m_maxLockHoldNs.load()) / 1e6;
}

void VHDatabase::resetLockStatistics()
{
    m_maxLockHoldNs.store(0);
}

VHError VHDatabase::lastError() const
{
    std::lock_guard guard(m_fieldsMutex);
    return m_lastError;
}

void VHDatabase::setLastError(const VHError &error)
{
    std::lock_guard guard(m_fieldsMutex);
    m_lastError = error;
}

void VHDatabase::setState(VHDatabaseState state)
{
    m_state.store(state);
    Q_EMIT stateChanged(state);
}

void VHDatabase::updateCache()
{
    if (storageType() == VHDatabaseStorageTypeUndefined && storageURL().isEmpty()) {
        qCWarning(vhStoreLog).noquote() << describe() << "storage type is not set";
        return;
    }
    std::lock_guard guard(m_requestGuard);
    ++m_updateID;
    if (m_updateRunning || m_stopping)
        return;
    m_updateRunning = true;
    m_runPending = true;
    if (!m_worker.joinable())
        m_worker = std::thread(&VHDatabase::workerLoop, this);
    m_runRequested.notify_one();
}

void VHDatabase::workerLoop()
{
    for (;;) {
        {
            std::unique_lock guard(m_requestGuard);
            m_runRequested.wait(guard, [this] { return m_runPending || m_stopping; });
            if (m_stopping)
                return;
            m_runPending = false;
        }
        updateThread();
    }
}

void VHDatabase::updateThread()
{
    m_busy.store(true);
    Q_EMIT busyStateChanged(true);
    bool reloaded = false;
    for (;;) {
        qint64 noted = 0;
        {
            std::lock_guard guard(m_requestGuard);
            noted = m_updateID;
        }
        reloaded = runPass();
        {
            std::lock_guard guard(m_requestGuard);
            if (m_updateID == noted || m_stopping) {
                m_updateRunning = false;
                break;
            }
        }
        // Requests made during the pause are served by the next pass.
        pauseBetweenPasses();
    }
    m_busy.store(false);
    Q_EMIT busyStateChanged(false);
    if (reloaded)
        Q_EMIT updated();
}

void VHDatabase::pauseBetweenPasses()
{
    if (m_env.sleep) {
        m_env.sleep(m_env.passPauseMs);
        return;
    }
    std::unique_lock guard(m_requestGuard);
    m_runRequested.wait_for(guard, std::chrono::milliseconds(m_env.passPauseMs), [this] { return m_stopping; });
}

// What the locked start of a pass leaves for the rest of it.
struct VHDatabase::PassPlan
{
    std::shared_ptr<VHPresenterProxy> proxy;
    QString package;
    quint64 epoch = 0;
    VHDatabaseState leftAt = VHDatabaseStateNone; // the state the start left
    bool hosts = false;                           // read the host items
    bool reload = false;                          // read the records
    bool failed = false;
    VHError failure;
    QHash<QString, VHItemPtr> before; // the records as the pass began
};

bool VHDatabase::runPass()
{
    PassPlan plan;
    {
        std::lock_guard locked(*this);
        if (!preparePass(&plan))
            return false;
    }

    // The long part runs without the lock: readers and writers go on meanwhile.
    std::optional<VHHostItemStore::Listing> hosts;
    if (plan.hosts)
        hosts = VHHostItemStore::read(plan.package);
    VHPackageLoader::Result fresh;
    VHItemTable::Changes changes;
    if (plan.reload) {
        if (VHPackageLoader(*plan.proxy, describe()).load(plan.package, &fresh, &plan.failure))
            changes = VHItemTable::compare(plan.before, fresh);
        else
            plan.failed = true;
    }
    // Shared with the table until now: a write meanwhile copied it, the merge must not.
    plan.before = {};
    const bool deleted = isDatabaseDeleted(plan.package);

    std::lock_guard locked(*this);
    if (plan.epoch != m_epoch) {
        // The location or the database changed meanwhile: what was read is of no use.
        if (plan.hosts)
            m_updateHostItems.store(true);
        m_items.abandonPass();
        return false;
    }
    if (hosts) {
        m_hostItems->apply(*hosts);
        Q_EMIT hostItemsUpdated();
    }
    // Someone else moved the state on (a lock, say) and asked for the pass that settles it.
    const bool current = state() == plan.leftAt;
    bool reloaded = false;
    if (plan.reload && !plan.failed) {
        m_items.merge(changes, fresh);
        m_databaseSize.store(fresh.size);
        reloaded = true;
        if (current)
            setState(VHDatabaseStateLoaded);
    } else if (plan.reload) {
        m_items.abandonPass();
    }
    if (deleted) {
        destroyProxy();
        m_password = QString();
        setState(VHDatabaseStateDeleted);
    } else if (!current) {
    } else if (plan.failed) {
        setLastError(plan.failure);
        qCWarning(vhStoreLog).noquote() << describe() << "updateThread:" << plan.failure.toString();
        setState(VHDatabaseStateError);
    } else {
        setLastError({});
    }
    return reloaded;
}

bool VHDatabase::preparePass(PassPlan *plan)
{
    if (!m_proxy) {
        // A reset may have come between the request and this pass.
        if (storageType() == VHDatabaseStorageTypeUndefined && storageURL().isEmpty())
            return false;
        setupProxy();
        if (!m_proxy)
            return false;
    }
    plan->proxy = m_proxy;
    plan->package = m_proxy->presentedItemURL();
    plan->epoch = m_epoch;
    const QString &package = plan->package;
    VHError &failure = plan->failure;
    bool &failed = plan->failed;
    // Before the first read of a package: put back a database a crash left
    // aside, and clear what crashed writers left behind.
    VHLeftoverSweeper::atStart(m_proxy->packageLock(), package,
                               {m_locations.sharedContainer() + u'/' + VHBackups::folderName(),
                                VHPrivateFolder::scratchFolder()},
                               2000);

    if (isConfigUpdated(package)) {
        m_password = QString();
        setState(VHDatabaseStateConfigChanged);
        const std::optional<QJsonObject> configuration = loadConfig(package, &failure);
        m_configuration = configuration.value_or(QJsonObject());
        if (configuration)
            setState(VHDatabaseStateLocked);
        else
            failed = true;
    }
    if (state() == VHDatabaseStateConfigChanged)
        setState(VHDatabaseStateNone);
    // An earlier error with no config in memory is retried like a first read.
    const bool errorWithoutConfig = state() == VHDatabaseStateError && m_configuration.isEmpty();
    if (!failed
        && (state() == VHDatabaseStateNone || state() == VHDatabaseStateCloudUnavailable || errorWithoutConfig)) {
        const std::optional<QJsonObject> configuration = loadConfig(package, &failure);
        m_configuration = configuration.value_or(QJsonObject());
        if (configuration)
            setState(VHDatabaseStateLocked);
        else
            failed = true;
    }
    if (!failed && m_updateHostItems.exchange(false)) {
        plan->hosts = true;
        m_hostItems->beginPass();
    }
    // An earlier error with the config in memory is retried once a password is verified.
    const VHDatabaseState checking = state();
    if (!failed && !m_password.isNull()
        && (checking == VHDatabaseStateLocked || checking == VHDatabaseStateWrongPassword
            || checking == VHDatabaseStateError)) {
        if (m_crypto->setPassword(m_password, m_configuration)) {
            setState(VHDatabaseStateUnlocked);
        } else {
            setState(VHDatabaseStateWrongPassword);
            m_password = QString();
        }
    }
    if (!failed && (state() == VHDatabaseStateLoaded || state() == VHDatabaseStateUnlocked)) {
        setState(VHDatabaseStateLoading);
        plan->reload = true;
        plan->before = m_items.beginPass();
    }
    plan->leftAt = state();
    return true;
}

void VHDatabase::presentedItemDidChange()
{
    m_updateHostItems.store(true);
    updateCache();
}

void VHDatabase::presentedSubitemDidChangeAtURL(const QString &)
{
    m_updateHostItems.store(true);
    updateCache();
}

void VHDatabase::accommodatePresentedItemDeletion()
{
    // The next pass finds the package gone.
}

// ---------------------------------------------------------------------------
// Queries

VHItemList VHDatabase::folderItems() const
{
    return m_items.folderItems();
}

VHItemPtr VHDatabase::itemWithUID(const QString &uid) const
{
    return m_items.itemWithUID(uid);
}

VHItemPtr VHDatabase::recordWithUID(const QString &uid) const
{
    return m_items.recordWithUID(uid);
}

VHItemList VHDatabase::favoritedItems() const
{
    return m_items.favoritedItems();
}

VHItemList VHDatabase::trashedItems() const
{
    return m_items.trashedItems();
}

bool VHDatabase::IsItemExists(const VHItemPtr &item) const
{
    return m_items.contains(item);
}

VHItemList VHDatabase::snapshot()
{
    std::lock_guard locked(*this);
    return m_items.snapshot();
}

// ---------------------------------------------------------------------------
// Saving

bool VHDatabase::writePackage(const std::function<bool(const QString &, VHError *)> &work, VHError *error)
{
    if (!m_proxy) {
        vhSetError(error, storeError(NotOpen, QStringLiteral("No database is open")));
        return false;
    }
    bool ok = false;
    VHError failure;
    if (!VHFileCoordinator(m_proxy.get())
             .coordinateWriting(m_proxy->presentedItemURL(), [&](const QString &package) { ok = work(package, &failure); },
                                &failure))
        ok = false;
    if (!ok)
        vhSetError(error, failure);
    return ok;
}

bool VHDatabase::isOurKeyCurrent(const QString &package, VHError *error)
{
    // Another program may have replaced the database since this one unlocked it,
    // and the key manager keeps its key across a lock: records written with it
    // would be unreadable there, and our config would lock its items away. Runs
    // inside the coordinated write, so the config cannot change while we look.
    if (!m_configSignature || !m_crypto->hasMasterKey())
        return true; // a database being made, or nothing to write with anyway
    const QString path = VHPackagePaths::configFile(package);
    const std::optional<VHFileSignature> now = VHFileSignature::of(path);
    std::optional<QJsonObject> configuration;
    if (now && *now == *m_configSignature) {
        configuration = m_configuration;
    } else if (now) {
        // Changed since our last pass: a password changed elsewhere keeps the key.
        VHError ignored;
        if (const std::optional<QByteArray> bytes = m_proxy->loadData(path, &ignored))
            configuration = VHConfigFile::decode(*bytes, &ignored);
    }
    if (configuration && m_crypto->holdsMasterKeyOf(*configuration))
        return true;
    vhSetError(error, storeError(DatabaseReplaced, QStringLiteral("The database was replaced by another program")));
    return false;
}

bool VHDatabase::saveItem(const VHItemPtr &item, VHError *error)
{
    VH_ASSERT(item && !item->uuid().isNull(), "UUID cannot be null.");
    return saveItems({item}, error);
}

bool VHDatabase::saveItems(const VHItemList &items, VHError *error)
{
    std::lock_guard locked(*this);
    return writePackage([&](const QString &package, VHError *e) {
        if (!isOurKeyCurrent(package, e)) {
            qCWarning(vhStoreLog).noquote() << "saveItem:" << e->toString();
            return false;
        }
        bool all = true;
        for (const VHItemPtr &item : items) {
            VHError one;
            if (!doSaveItem(item, package, &one)) {
                if (all)
                    *e = one;
                all = false;
            }
        }
        return all;
    }, error);
}

bool VHDatabase::doSaveItem(const VHItemPtr &item, const QString &package, VHError *error)
{
    VH_ASSERT(item && !item->uuid().isNull(), "UUID cannot be null.");
    const QString uuid = item->uuid();
    // The parent as the store knows it: a caller may hand in a copy.
    VHItemPtr parent = item->parentItem();
    if (parent) {
        VH_ASSERT(!parent->uuid().isNull(), "ParentItem UUID cannot be null.");
        parent = m_items.storedParent(parent);
    }
    const VHItemPtr grandparent = parent ? parent->parentItem() : nullptr;
    VHError failure;
    const std::optional<QString> base = VHPackagePaths::recordBase(
        package, uuid, parent ? parent->uuid() : QString(), grandparent ? grandparent->uuid() : QString(), &failure);
    bool ok = base.has_value();
    if (ok && !parent) {
        ok = m_proxy->createDirectoryAtURL(*base, &failure);
        if (!ok)
            qCWarning(vhStoreLog).noquote() << "saveItem:createDirectoryAtURL:" << failure.toString();
    } else if (ok) {
        ok = m_proxy->createDirectoryAtURL(base->left(base->lastIndexOf(u'/')), &failure);
        if (ok && holdsAttachments(item->type()))
            ok = m_proxy->createDirectoryAtURL(*base, &failure);
    }
    if (ok) {
        const QByteArray json = item->toJSON(&failure);
        ok = !json.isEmpty()
             && m_proxy->saveEncryptedData(json, *base + u'.' + VHPackagePaths::itemExtension(), &failure);
    }
    if (!ok) {
        qCWarning(vhStoreLog).noquote() << "saveItem:" << failure.toString();
        vhSetError(error, failure);
        return false;
    }
    m_items.enterSaved(item, parent);
    return true;
}

bool VHDatabase::removeRecordFiles(const QString &base, VHError *error)
{
    // The record first: once it is gone the item is gone, whatever remains.
    const QString suffixes[] = {u'.' + VHPackagePaths::itemExtension(), u'.' + VHPackagePaths::dataExtension(),
                                QString()};
    for (const QString &suffix : suffixes) {
        const QString path = base + suffix;
        if (!m_proxy->fileExistsAtURL(path))
            continue;
        if (!m_proxy->removeItemAtURL(path, error))
            return false;
    }
    return true;
}

bool VHDatabase::deleteItem(const VHItemPtr &folder, VHError *error)
{
    VH_ASSERT(folder && !folder->uuid().isNull(), "UUID cannot be null.");
    std::lock_guard locked(*this);
    return writePackage([&](const QString &package, VHError *e) {
        const std::optional<QString> base = VHPackagePaths::recordBase(package, *folder, e);
        if (!base || !removeRecordFiles(*base, e)) {
            qCWarning(vhStoreLog).noquote() << "deleteItem:" << e->toString();
            return false;
        }
        // An item goes with its attachments, whose files went with its folder.
        if (folder->parentItem())
            m_items.enterRemoved(folder);
        else
            m_items.enterRemovedFolder(folder);
        return true;
    }, error);
}

bool VHDatabase::deleteItems(const VHItemList &items, VHError *error)
{
    return removeRecords(items, "deleteItems:", error);
}

bool VHDatabase::removeRecords(const VHItemList &items, const char *logTag, VHError *error)
{
    std::lock_guard locked(*this);
    return writePackage([&](const QString &package, VHError *e) {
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
                    *e = one;
                all = false;
                continue;
            }
            m_items.enterRemoved(item);
        }
        return all;
    }, error);
}

bool VHDatabase::moveItems(const VHItemList &items, const VHItemPtr &folder, VHError *error)
{
    VH_ASSERT(folder && !folder->uuid().isNull(), "TargetItem UUID cannot be null.");
    std::lock_guard locked(*this);
    return writePackage([&](const QString &package, VHError *e) {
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
            if (ok && m_proxy->fileExistsAtURL(*from)) {
                ok = m_proxy->createDirectoryAtURL(to->left(to->lastIndexOf(u'/')), &one)
                     && m_proxy->moveItemAtURL(*from, *to, &one);
                movedFolder = ok;
            }
            if (ok) {
                ok = m_proxy->createDirectoryAtURL(to->left(to->lastIndexOf(u'/')), &one)
                     && m_proxy->moveItemAtURL(*from + itemSuffix, *to + itemSuffix, &one);
                if (!ok && movedFolder) {
                    VHError ignored;
                    if (!m_proxy->moveItemAtURL(*to, *from, &ignored))
                        qCWarning(vhStoreLog).noquote() << "moveItems:toFolder:" << ignored.toString();
                }
            }
            if (!ok) {
                qCWarning(vhStoreLog).noquote() << "moveItems:toFolder:" << one.toString();
                if (all)
                    *e = one;
                all = false;
                continue;
            }
            m_items.enterMoved(item, folder);
        }
        return all;
    }, error);
}

bool VHDatabase::deleteItemsWithData(const VHItemList &attachments, VHError *error)
{
    return removeRecords(attachments, "deleteItemsWithData:", error);
}

bool VHDatabase::deleteTrashedItems(VHError *error)
{
    std::lock_guard locked(*this);
    VHItemList trashed = trashedItems();
    if (trashed.isEmpty())
        return true;
    return deleteItems(trashed, error);
}

// ---------------------------------------------------------------------------
// Host items

std::optional<QList<VHHostItemPtr>> VHDatabase::hostItems()
{
    std::lock_guard locked(*this);
    return m_hostItems->hostItems();
}

bool VHDatabase::saveHostItem(const VHHostItemPtr &item, VHError *error)
{
    std::lock_guard locked(*this);
    return writePackage([&](const QString &package, VHError *e) {
        return m_hostItems->save(*m_proxy, package, item, e);
    }, error);
}

bool VHDatabase::deleteHostItems(const QList<VHHostItemPtr> &items, VHError *error)
{
    std::lock_guard locked(*this);
    return writePackage([&](const QString &package, VHError *e) {
        bool all = true;
        for (const VHHostItemPtr &item : items) {
            VHError one;
            if (!m_hostItems->remove(*m_proxy, package, item, &one)) {
                if (all)
                    *e = one;
                all = false;
            }
        }
        return all;
    }, error);
}

bool VHDatabase::addToBlacklist(const QString &urlOrHost, VHError *error)
{
    const QString host = VHUtils::hostNameFromString(urlOrHost);
    if (host.isEmpty()) {
        vhSetError(error, storeError(NoHost, QStringLiteral("No host in \"%1\"").arg(urlOrHost.left(256))));
        return false;
    }
    std::lock_guard locked(*this);
    const VHHostItemPtr item = VHHostItem::create();
    item->setUuid(VHUtils::generateUUID());
    item->setType(VHHostItemTypeBlacklisted);
    item->setHost(host);
    return saveHostItem(item, error);
}
