/*
 * Keeps one database package open and sends saves, deletions, host item changes and password
 * changes down one path: take the recursive lock, let writePackage check that the package is open
 * and not gone, then work inside a coordinated write. Loading runs the other way: setPassword,
 * updateCache and the presenter's callbacks only request a pass, and the update thread reads the
 * package and merges it under the same lock. A location has to be set first, since type and folder
 * decide which package setupProxy presents. Small fields read from other threads are atomic or
 * have a mutex of their own, so reading them never waits for the lock.
 */
#include "VHDatabase.h"

#include "VHAssert.h"
#include "VHConfigFile.h"
#include "VHCrypto.h"
#include "VHDatabaseCreator.h"
#include "VHFileCoordinator.h"
#include "VHHostItemStore.h"
#include "VHPackagePaths.h"
#include "VHPresenterProxy.h"
#include "VHStoreLog.h"
#include "VHUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

VHError storeError(VHDatabase::ErrorCode code, const QString &text)
{
    return {VHDatabase::errorDomain(), code, text};
}

// Used both by setupProxy and by the creator, so a presenter made with a new database runs with
// the same settings as one opened on an existing package.
VHPresenterProxy::Options presenterOptions(const VHDatabase::Environment &env)
{
    VHPresenterProxy::Options options;
    options.retryLimitMs = env.readRetryLimitMs;
    options.settleMs = env.watcherSettleMs;
    options.watchRecordsLater = true;
    return options;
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

// The crypto object is borrowed, never deleted here, so one passed in the environment must outlive
// the store. m_crypto also has to stay declared before m_writer, whose initializer dereferences
// it.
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
    // The thread is stopped before the lock is taken: a running pass may need the lock to finish,
    // and waiting for it while holding the lock could block both sides.
    m_updates.stop();
    std::lock_guard locked(*this);
    destroyProxy();
}

QString VHDatabase::describe() const
{
    return QStringLiteral("<VHDatabase: 0x%1>").arg(quintptr(this), 0, 16);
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

// Looks at the local container only, even when a chosen folder is the current location.
bool VHDatabase::isDatabaseLocally() const
{
    return checkDatabaseAtURL(localStorageURL());
}

QString VHDatabase::storageURL() const
{
    std::lock_guard guard(m_fieldsMutex);
    return m_storageURL;
}

// Stores the folder and nothing more: a presenter that is already open stays on its old package
// until setupProxy runs again.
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
    // The old presenter is closed before the type and folder change, so at no time does an open
    // presenter belong to a location other than the one set. setupProxy reads both fields, so it
    // has to come last.
    destroyProxy();
    setState(VHDatabaseStateNone);
    setStorageType(type);
    setStorageURL(folder);
    setCloudToken(token);
    // With neither a type nor a folder there is nothing to present, and setupProxy would assert.
    // The store then simply stays closed in state None.
    if (type != VHDatabaseStorageTypeUndefined || !folder.isEmpty())
        setupProxy();
}

// Drops the presenter and the location under one hold of the lock. The records, the configuration
// and the password in memory are not touched here.
void VHDatabase::resetState()
{
    std::lock_guard locked(*this);
    destroyProxy();
    setState(VHDatabaseStateNone);
    setStorageType(VHDatabaseStorageTypeUndefined);
    setStorageURL({});
    setCloudToken({});
}

VHError VHDatabase::missingError(const QString &package)
{
    return storeError(DatabaseMissing, QCoreApplication::translate("VHDatabase", "The database at %1 is missing")
                                           .arg(QDir::toNativeSeparators(package)));
}

bool VHDatabase::isPackageMissing() const
{
    const QString package = packageLocation();
    if (package.isEmpty())
        return false;
    struct stat status {};
    if (::stat(QFile::encodeName(VHPackagePaths::configFile(package)).constData(), &status) == 0)
        return false;
    // Only "no such file" and "a parent is not a directory" count as missing. Another failure,
    // such as EACCES on a folder that may not be searched, answers false, because the package may
    // well be there.
    return errno == ENOENT || errno == ENOTDIR;
}

QString VHDatabase::packageLocation() const
{
    const QString folder = storageURL();
    // A chosen folder wins over the type: with the type Local and a folder set, the package in
    // that folder is meant, not the local one. Without a folder, a type other than Local and Cloud
    // gives an empty path.
    if (!folder.isEmpty())
        return VHStoreLocations::packageInFolder(folder);
    switch (storageType()) {
    case VHDatabaseStorageTypeLocal:
        return localStorageURL();
    case VHDatabaseStorageTypeCloud:
        return cloudURL();
    default:
        return {};
    }
}

void VHDatabase::setupProxy()
{
    const VHDatabaseStorageType type = storageType();
    VH_ASSERT(!storageURL().isEmpty() || type != VHDatabaseStorageTypeUndefined, "No storage type is set.");
    const QString package = packageLocation();
    // An empty path opens nothing. For the cloud type this is told as a state of its own; for
    // another type, such as Dropbox without a folder, the state stays as it was.
    if (!package.isEmpty()) {
        destroyProxy();
        // The cast is needed because VHPresenterDelegate is a private base: the conversion is
        // allowed inside this class but not inside make_shared.
        m_proxy = std::make_shared<VHPresenterProxy>(package, static_cast<VHPresenterDelegate *>(this), *m_crypto,
                                                     presenterOptions(m_env));
        ++m_epoch;
    } else if (type == VHDatabaseStorageTypeCloud) {
        setState(VHDatabaseStateCloudUnavailable);
    }
}

void VHDatabase::destroyProxy()
{
    // The epoch moves even when no presenter is open, so a pass that began before this call can
    // tell that its results are stale. The signature goes too, as it describes the config.data of
    // the package being left.
    ++m_epoch;
    m_configSignature.reset();
    if (m_proxy) {
        // Closed explicitly, since dropping this pointer need not destroy the presenter: a pass or
        // refreshRecord may still hold a share of it.
        m_proxy->close();
        m_proxy.reset();
    }
}

// The const_cast is needed because lock() and unlock() are not const; the call may wait while
// another thread holds the lock. packageLocation answers without waiting, but for the location
// set, not the package open.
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

// ---------------------------------------------------------------------------
// Password and creation

void VHDatabase::setPassword(const QString &password)
{
    std::lock_guard locked(*this);
    // Null means locked, and an empty string is not null, so the tests use isNull() rather than a
    // comparison, in which Qt treats the two as equal. Going from "a" to null announces
    // ConfigChanged and requests a pass; from "a" to "b" only requests one; "a" again does
    // neither.
    if (password.isNull() && !m_password.isNull()) {
        setState(VHDatabaseStateConfigChanged);
        updateCache();
    } else if (m_password.isNull() || password != m_password) {
        updateCache();
    }
    // Assigned after the request, which works because the lock is still held: a pass takes the
    // lock to look at the password and so finds the new value.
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
    // Without the null test a locked store would accept an empty password, since a null and an
    // empty QString compare equal.
    return !m_password.isNull() && password == m_password;
}

bool VHDatabase::changePassword(const QString &oldPassword, const QString &newPassword, VHError *error)
{
    const auto wrongPassword = [&] {
        vhSetError(error, storeError(WrongPassword, QCoreApplication::translate("VHDatabase", "Wrong Password.")));
        return false;
    };
    QJsonObject configuration;
    {
        std::lock_guard locked(*this);
        if (m_password.isNull() || oldPassword != m_password)
            return wrongPassword();
        // This copy is both the input of the derivation and the mark to compare with afterwards,
        // so the lock can be let go during the slow part.
        configuration = m_configuration;
    }
    if (newPassword.isEmpty()) {
        vhSetError(error, storeError(WrongPassword, QStringLiteral("The new password is empty")));
        return false;
    }
    // The new wrapping is derived without the lock; it is written only if
    // nothing changed meanwhile.
    VHError failure;
    const std::optional<QJsonObject> assets = m_crypto->changePassword(newPassword, configuration, &failure);
    // A failed derivation leaves both values empty and goes on with its failure kept; the write
    // below is then skipped because bytes is tested first.
    const std::optional<QByteArray> bytes = assets ? VHConfigFile::encode(*assets, &failure) : std::nullopt;
    std::lock_guard locked(*this);
    if (m_password.isNull() || oldPassword != m_password || m_configuration != configuration)
        return wrongPassword(); // locked, or changed by another program, while it was derived
    const bool ok = bytes && writePackage([&](const QString &package, VHError *e) {
        // The key on disk is checked inside the coordinated write, right before the file is
        // replaced, so new wrapping is not put over a package that no longer holds our key.
        // m_proxy is not null here: writePackage has tested it.
        if (!m_writer.isOurKeyCurrent(package, e) || !m_proxy->saveData(*bytes, VHPackagePaths::configFile(package), e))
            return false;
        // Our own change: a later pass must not take it for the other program's.
        m_configSignature = VHFileSignature::of(VHPackagePaths::configFile(package));
        return true;
    }, &failure);
    if (!ok) {
        qCWarning(vhStoreLog).noquote() << "changePassword:newPassword:" << failure.toString();
        vhSetError(error, failure);
        return false;
    }
    // Memory follows the disk: configuration and password change only once the file is written, so
    // after a failure the old password still matches both.
    m_configuration = *assets;
    m_password = newPassword;
    return true;
}

// The chosen folder counts only for the Dropbox type, which cannot do without one. For the other
// types the new package goes to the local container, even if a folder is set.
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
    // From here the previous database is closed and its records are dropped, whatever comes of the
    // creation. The failure above, with no location, returns before this and leaves the open
    // database alone.
    destroyProxy();
    m_items.clear();
    VHDatabaseCreator creator(*m_crypto, m_items, static_cast<VHPresenterDelegate *>(this), presenterOptions(m_env));
    std::optional<VHDatabaseCreator::Made> made = creator.create(
        password, package,
        creation == Creation::ReplaceExisting ? VHDatabaseCreator::Existing::Replace
                                              : VHDatabaseCreator::Existing::Refuse,
        &failure);
    if (!made) {
        // After a failed creation nothing half made stays behind in memory: no presenter, records,
        // configuration or password, and the state is None. The location set is kept, so the
        // caller can try again.
        destroyProxy();
        m_items.clear();
        m_configuration = {};
        m_password = QString();
        setState(VHDatabaseStateNone);
        vhSetError(error, failure);
        return false;
    }
    m_proxy = std::move(made->proxy);
    // A pass that read the earlier package sees another epoch and merges nothing into the new
    // records.
    ++m_epoch;
    m_configuration = made->configuration;
    m_password = password;
    // Remembers the config.data just written, so a later pass does not take it for a change by the
    // other program.
    m_configSignature = VHFileSignature::of(VHPackagePaths::configFile(package));
    // Announced last, so a slot that runs directly on the signal finds the presenter, records and
    // password of the new database in place.
    setState(VHDatabaseStateLoaded);
    return true;
}

// ---------------------------------------------------------------------------
// Update thread

void VHDatabase::lock()
{
    m_lock.lock();
    // The depth needs no atomic, as it is touched only while the lock is held. Only the outermost
    // lock() starts the clock: three nested calls are measured as one hold.
    if (m_lockDepth++ == 0)
        m_lockHeld.start();
}

void VHDatabase::unlock()
{
    if (--m_lockDepth == 0) {
        const qint64 held = m_lockHeld.nsecsElapsed();
        qint64 longest = m_maxLockHoldNs.load();
        // The measuring is done under the lock, but resetLockStatistics may write 0 without it. A
        // failed exchange reloads longest and compares again: with 7 ms held and 5 ms stored, 7
        // goes in; with 9 stored, the loop ends at once.
        while (held > longest && !m_maxLockHoldNs.compare_exchange_weak(longest, held)) {
        }
    }
    m_lock.unlock();
}

double VHDatabase::maxLockHoldMs() const
{
    // Nanoseconds to milliseconds: 2500000 becomes 2.5.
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
    // The value is stored before the signal, so a slot that asks state() sees the new one. Callers
    // often hold the lock here; a directly connected slot can still call back into the store,
    // because the lock is recursive.
    m_state.store(state);
    Q_EMIT stateChanged(state);
}

void VHDatabase::setBusy(bool busy)
{
    // busy() turns true before anyone is told and false only after everyone
    // was: a run that busy() calls over has been announced in full.
    if (busy)
        m_busy.store(true);
    Q_EMIT busyStateChanged(busy);
    if (!busy)
        m_busy.store(false);
}

void VHDatabase::updateCache()
{
    requestPass(VHUpdatePass::Origin::Caller);
}

void VHDatabase::requestPass(VHUpdatePass::Origin origin)
{
    // Dropped with a log line when no location is set. A folder alone is enough, as in
    // packageLocation.
    if (storageType() == VHDatabaseStorageTypeUndefined && storageURL().isEmpty()) {
        qCWarning(vhStoreLog).noquote() << describe() << "storage type is not set";
        return;
    }
    m_updates.request(origin);
}

VHUpdatePass::Statistics VHDatabase::passStatistics() const
{
    return m_updates.statistics();
}

void VHDatabase::presentedItemDidChange()
{
    // Noted before the request, so the pass that the request leads to can already find the mark.
    m_updates.noteHostItemsChanged();
    requestPass(VHUpdatePass::Origin::Watcher);
}

void VHDatabase::presentedSubitemDidChangeAtURL(const QString &)
{
    m_updates.noteHostItemsChanged();
    requestPass(VHUpdatePass::Origin::Watcher);
}

void VHDatabase::presentedSubitemsDidChange(const QStringList &paths, bool complete)
{
    // Only hands over the paths and requests no pass itself.
    m_updates.noteChangedPaths(paths, complete);
}

void VHDatabase::accommodatePresentedItemDeletion()
{
    // The next pass finds the package gone.
}

// ---------------------------------------------------------------------------
// Queries

quint64 VHDatabase::recordsRevision() const
{
    return m_items.revision();
}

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

void VHDatabase::refreshRecord(const QString &uuid)
{
    // Everything needed outside the lock is collected in one short hold. The shared pointers keep
    // the presenter and the record alive even if the store closes or drops them during the read.
    std::shared_ptr<VHPresenterProxy> presenter;
    VHItemPtr record;
    QString file;
    {
        std::lock_guard locked(*this);
        if (state() != VHDatabaseStateLoaded || !m_proxy)
            return;
        record = m_items.recordWithUID(uuid);
        if (!record)
            return;
        const std::optional<QString> base = VHPackagePaths::recordBase(m_proxy->presentedItemURL(), *record);
        if (!base)
            return;
        file = *base + u'.' + VHPackagePaths::itemExtension();
        presenter = m_proxy;
    }
    // The record's properties may be read without the lock.
    VHError ignored;
    // Errors are ignored on purpose: a file that is gone, cannot be decrypted or does not parse is
    // treated like one with other values, and the pass below settles what it means. Only a
    // readable file with the same values ends the call early.
    if (const std::optional<QByteArray> plain = presenter->loadEncryptedData(file, &ignored)) {
        const VHItemPtr fresh = VHItem::fromJSON(*plain, &ignored);
        if (fresh && VHItemTable::sameValues(*record, *fresh))
            return;
    }
    // Waits for a pass, which needs the store's lock to merge; a caller holding that lock would
    // keep the pass from finishing.
    m_updates.readNow({file});
}

// ---------------------------------------------------------------------------
// Saving

bool VHDatabase::writePackage(const std::function<bool(const QString &, VHError *)> &work, VHError *error)
{
    // The caller holds the lock, since m_proxy must not change between this test and the end of
    // the work. Work passed in may therefore use m_proxy without testing it.
    if (!m_proxy) {
        vhSetError(error, storeError(NotOpen, QStringLiteral("No database is open")));
        return false;
    }
    // Gone, the package is only watched for its return: what comes back there
    // may be another database, which only a pass reading it can tell.
    if (state() == VHDatabaseStateDeleted) {
        vhSetError(error, missingError(m_proxy->presentedItemURL()));
        return false;
    }
    // Stays false if the coordinator never runs the work. The work succeeding is not enough
    // either: when the coordinator itself reports failure, the whole write counts as failed.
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

bool VHDatabase::saveItem(const VHItemPtr &item, VHError *error)
{
    VH_ASSERT(item && !item->uuid().isNull(), "UUID cannot be null.");
    return saveItems({item}, error);
}

bool VHDatabase::saveItems(const VHItemList &items, VHError *error)
{
    if (items.size() <= 1) {
        // One record keeps its two syncs: its data, then its folder.
        std::lock_guard locked(*this);
        // An empty list comes this way too, so it still needs an open database to succeed.
        return writePackage(
            [&](const QString &package, VHError *e) { return m_writer.saveRecords(items, package, e); }, error);
    }
    // Many records are made durable together. The lock is held to plan, and
    // to put the records in place a slice at a time; encrypting, writing and
    // syncing run without it (unless the caller holds it).
    VHRecordWriter::Group group;
    {
        std::lock_guard locked(*this);
        if (!m_proxy) {
            vhSetError(error, storeError(NotOpen, QStringLiteral("No database is open")));
            return false;
        }
        // Planning needs the lock because it looks at the records in memory and at the package
        // presented now; the group then carries the plan through the unlocked part.
        m_writer.planGroup(items, m_proxy->presentedItemURL(), &group);
    }
    VHRecordWriter::stageGroup(&group, *m_crypto);
    constexpr qsizetype slice = 256;
    // The lock is taken anew for each slice, so others get a turn in between. 600 records go in as
    // 0 to 256, 256 to 512 and 512 to 600. A failed slice is noted in the group and the loop goes
    // on with the next.
    for (qsizetype from = 0; from < group.saves.size(); from += slice) {
        std::lock_guard locked(*this);
        VHError failure;
        const qsizetype to = qMin(from + slice, group.saves.size());
        if (!writePackage([&](const QString &package, VHError *) {
                m_writer.commitGroup(&group, package, from, to);
                return true;
            }, &failure))
            group.fail(failure);
    }
    return finishGroup(&group.files, group.all, group.failure, error);
}

bool VHDatabase::finishGroup(VHWriteGroup *files, bool all, const VHError &failure, VHError *error)
{
    // Nothing is reported saved before the folders holding it are durable.
    int code = 0;
    // The sync stands left of the && so that it runs even after a partly failed write: what was
    // written still becomes durable. Its own error is reported only if the write had none, so the
    // first failure is the one the caller sees.
    if (!files->syncFolders(&code) && all) {
        all = false;
        vhSetError(error, VHError::posix(code, QString::fromLocal8Bit(std::strerror(code))));
        return false;
    }
    if (!all)
        vhSetError(error, failure);
    return all;
}

bool VHDatabase::deleteItem(const VHItemPtr &folder, VHError *error)
{
    VH_ASSERT(folder && !folder->uuid().isNull(), "UUID cannot be null.");
    std::lock_guard locked(*this);
    return writePackage([&](const QString &package, VHError *e) { return m_writer.removeRecord(folder, package, e); },
                        error);
}

bool VHDatabase::deleteItems(const VHItemList &items, VHError *error)
{
    return removeRecords(items, "deleteItems:", error);
}

bool VHDatabase::removeRecords(const VHItemList &items, const char *logTag, VHError *error)
{
    // The folders are synced once each, after the lock is let go.
    VHWriteGroup folders;
    VHError failure;
    bool ok = false;
    {
        std::lock_guard locked(*this);
        ok = writePackage(
            [&](const QString &package, VHError *e) {
                return m_writer.removeRecords(items, package, logTag, &folders, e);
            },
            &failure);
    }
    // Runs after the block above has released the lock, so slow folder syncs do not hold up
    // readers, unless the caller holds the lock itself.
    return finishGroup(&folders, ok, failure, error);
}

bool VHDatabase::moveItems(const VHItemList &items, const VHItemPtr &folder, VHError *error)
{
    VH_ASSERT(folder && !folder->uuid().isNull(), "TargetItem UUID cannot be null.");
    VHWriteGroup folders;
    VHError failure;
    bool ok = false;
    {
        std::lock_guard locked(*this);
        // Removals and moves share this shape: the writer collects the touched folders in the
        // group, and success is answered only after finishGroup has synced them.
        ok = writePackage(
            [&](const QString &package, VHError *e) { return m_writer.moveRecords(items, folder, package, &folders, e); },
            &failure);
    }
    return finishGroup(&folders, ok, failure, error);
}

bool VHDatabase::deleteItemsWithData(const VHItemList &attachments, VHError *error)
{
    return removeRecords(attachments, "deleteItemsWithData:", error);
}

bool VHDatabase::deleteTrashedItems(VHError *error)
{
    // Held over both steps, so the trash cannot change between listing and deleting it. The nested
    // calls only deepen this hold, so here the folder syncs run under the lock as well.
    std::lock_guard locked(*this);
    VHItemList trashed = trashedItems();
    // An empty trash is a success without a write, even when no database is open.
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
            // One failure does not stop the rest. If the second and third of three items fail, the
            // first is gone, the answer is false and the error is that of the second.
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
        // The text quoted in the error is cut to 256 characters, so a very long input does not
        // fill the message.
        vhSetError(error, storeError(NoHost, QStringLiteral("No host in \"%1\"").arg(urlOrHost.left(256))));
        return false;
    }
    std::lock_guard locked(*this);
    // Each call makes a new item with its own UUID and does not look for an entry with the same
    // host.
    const VHHostItemPtr item = VHHostItem::create();
    item->setUuid(VHUtils::generateUUID());
    item->setType(VHHostItemTypeBlacklisted);
    item->setHost(host);
    return saveHostItem(item, error);
}
