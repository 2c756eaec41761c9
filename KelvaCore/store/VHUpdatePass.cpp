#include "VHUpdatePass.h"

#include "VHBackups.h"
#include "VHConfigFile.h"
#include "VHCrypto.h"
#include "VHDatabase.h"
#include "VHHostItemStore.h"
#include "VHIncrementalLoader.h"
#include "VHItemTable.h"
#include "VHLeftoverSweeper.h"
#include "VHPackageLoader.h"
#include "VHPackagePaths.h"
#include "VHPresenterProxy.h"
#include "VHPrivateFolder.h"
#include "VHStoreLog.h"

#include <QFileInfo>

namespace {

// The pause between two passes while another program keeps writing, and
// before the first pass of a run the watcher asks for: short, so that a write
// shows in the windows soon (watcher, pause, pass and refresh well within a
// quarter of a second); a burst of reports within it costs one pass.
int passPause(const VHDatabase::Environment &env)
{
    constexpr int shortPauseMs = 100;
    return qMin(shortPauseMs, env.passPauseMs);
}

} // namespace

VHUpdatePass::VHUpdatePass(VHDatabase &database) : m_database(database) {}

VHUpdatePass::~VHUpdatePass()
{
    stop();
}

void VHUpdatePass::stop()
{
    {
        std::lock_guard guard(m_requestGuard);
        m_stopping = true;
    }
    m_runRequested.notify_all();
    m_passEnded.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void VHUpdatePass::sleepMs(int ms) const
{
    if (ms <= 0)
        return;
    if (m_database.m_env.sleep)
        m_database.m_env.sleep(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void VHUpdatePass::request(Origin origin)
{
    std::lock_guard guard(m_requestGuard);
    ++m_updateID;
    if (origin == Origin::Caller) {
        m_wholeNeeded = true;
        m_callerWaiting = true;
        // Cuts a pacing wait short.
        m_runRequested.notify_one();
    }
    if (m_updateRunning || m_stopping)
        return;
    m_updateRunning = true;
    m_runPending = true;
    if (!m_worker.joinable())
        m_worker = std::thread(&VHUpdatePass::workerLoop, this);
    m_runRequested.notify_one();
}

void VHUpdatePass::readNow(const QStringList &paths)
{
    noteChangedPaths(paths, true);
    quint64 target = 0;
    {
        std::lock_guard guard(m_requestGuard);
        // A pass that has begun may have taken the reports already.
        target = m_passesBegun + 1;
        m_callerWaiting = true;
    }
    m_runRequested.notify_all(); // cuts a pacing wait short
    request(Origin::Watcher);
    std::unique_lock guard(m_requestGuard);
    m_passEnded.wait(guard, [&] { return m_stopping || m_passesEnded >= target; });
}

void VHUpdatePass::noteChangedPaths(const QStringList &paths, bool complete)
{
    std::lock_guard guard(m_requestGuard);
    if (!complete) {
        m_wholeNeeded = true;
        m_changedPaths.clear();
        return;
    }
    if (m_wholeNeeded)
        return; // the next reload reads everything anyway
    for (const QString &path : paths)
        m_changedPaths.insert(path);
}

VHUpdatePass::Statistics VHUpdatePass::statistics() const
{
    return {m_passes.load(), m_fullLoads.load(), m_partialLoads.load(), m_filesRead.load()};
}

void VHUpdatePass::workerLoop()
{
    for (;;) {
        {
            std::unique_lock guard(m_requestGuard);
            m_runRequested.wait(guard, [this] { return m_runPending || m_stopping; });
            if (m_stopping)
                return;
            m_runPending = false;
            waitForPace(guard);
            if (m_stopping)
                return;
        }
        run();
    }
}

void VHUpdatePass::waitForPace(std::unique_lock<std::mutex> &guard)
{
    // Another program's files keep arriving while a sync engine works: however
    // many it reports, one pass per pause reads them.
    const VHDatabase::Environment &env = m_database.m_env;
    const auto earliest = m_lastPassEnd + std::chrono::milliseconds(passPause(env));
    if (m_callerWaiting || std::chrono::steady_clock::now() >= earliest)
        return;
    if (env.sleep) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(earliest - std::chrono::steady_clock::now());
        guard.unlock();
        env.sleep(int(left.count()));
        guard.lock();
        return;
    }
    m_runRequested.wait_until(guard, earliest, [this] { return m_stopping || m_callerWaiting; });
}

void VHUpdatePass::run()
{
    m_database.setBusy(true);
    bool reloaded = false;
    for (;;) {
        qint64 noted = 0;
        {
            std::lock_guard guard(m_requestGuard);
            noted = m_updateID;
            ++m_passesBegun;
        }
        const quint64 revision = m_database.recordsRevision();
        reloaded = runPass();
        {
            std::lock_guard guard(m_requestGuard);
            ++m_passesEnded;
            m_passEnded.notify_all();
            m_lastPassEnd = std::chrono::steady_clock::now();
            if (m_updateID == noted || m_stopping) {
                m_updateRunning = false;
                break;
            }
        }
        // The run goes on while another program keeps writing: what this pass
        // entered is announced now, not once the writes stop. Writes that come
        // during the pause wait for the next pass and its one announcement, so
        // the windows refresh at most once a pause.
        if (m_database.recordsRevision() != revision)
            Q_EMIT m_database.updated();
        // Requests made during the pause are served by the next pass.
        pauseBetweenPasses();
    }
    // The run's news goes out before it counts as over: whoever waits for the
    // store to be idle finds it announced.
    if (reloaded)
        Q_EMIT m_database.updated();
    m_database.setBusy(false);
}

void VHUpdatePass::pauseBetweenPasses()
{
    const VHDatabase::Environment &env = m_database.m_env;
    if (env.sleep) {
        env.sleep(passPause(env));
        return;
    }
    std::unique_lock guard(m_requestGuard);
    m_runRequested.wait_for(guard, std::chrono::milliseconds(passPause(env)), [this] { return m_stopping; });
}

// What the locked start of a pass leaves for the rest of it.
struct VHUpdatePass::Plan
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
    bool partial = false;             // read only what `paths` names
    VHIncrementalLoader::Plan paths;
    std::optional<PasswordCheck> check; // a password to try before the records are planned
};

bool VHUpdatePass::runPass()
{
    VHDatabase &db = m_database;
    Plan plan;
    {
        std::lock_guard locked(db);
        if (!prepare(&plan))
            return false;
    }
    if (plan.check) {
        // Deriving the key takes as long as the config asks: readers and
        // writers go on meanwhile.
        const VHCrypto::OpenedKey opened = db.m_crypto->openAssets(plan.check->password, plan.check->assets);
        if (db.m_env.derivingKey)
            db.m_env.derivingKey();
        std::lock_guard locked(db);
        if (!settlePassword(&plan, opened))
            return false;
    }
    ++m_passes;
    // The first pass of a presenter may outrun the watches on the record
    // folders; what it lists must be followed by every change after it.
    plan.proxy->waitUntilWatching();

    // The long part runs without the lock: readers and writers go on meanwhile.
    std::optional<VHHostItemStore::Listing> hosts;
    if (plan.hosts)
        hosts = VHHostItemStore::read(plan.package);
    VHPackageLoader::Result fresh;
    VHItemTable::Changes changes;
    QStringList looked, damaged; // by a partial load
    if (plan.partial) {
        VHIncrementalLoader::Outcome outcome =
            VHIncrementalLoader(*plan.proxy, db.describe()).load(plan.paths, m_collided);
        m_filesRead += quint64(outcome.filesRead);
        if (!plan.paths.conflictCopies.isEmpty()) {
            qCInfo(vhStoreLog).noquote() << db.describe() << "conflict copies reported, not loaded:"
                                         << plan.paths.conflictCopies.size();
        }
        if (outcome.needsFullLoad) {
            plan.partial = false; // only a whole reload is sure to pick what it would pick
        } else {
            changes = std::move(outcome.changes);
            looked = std::move(outcome.looked);
            damaged = std::move(outcome.damaged);
        }
    }
    if (plan.reload && !plan.partial) {
        // Right after an unlock the lock screen waits for these records.
        const VHStoreWork work = plan.check ? VHStoreWork::Awaited : VHStoreWork::Background;
        if (VHPackageLoader(*plan.proxy, db.describe(), work).load(plan.package, &fresh, &plan.failure))
            changes = VHItemTable::compare(plan.before, fresh);
        else
            plan.failed = true;
        m_filesRead += quint64(fresh.table.size());
    }
    // Shared with the table until now: a write meanwhile copied it, the merge must not.
    plan.before = {};
    plan.paths.before = {};
    const bool deleted = isDatabaseDeleted(plan.package);

    std::lock_guard locked(db);
    if (plan.epoch != db.m_epoch) {
        // The location or the database changed meanwhile: what was read is of no use.
        if (plan.hosts)
            m_updateHostItems.store(true);
        db.m_items.abandonPass();
        needWholeReload();
        // Left loading, the records are still to be read, from where the store
        // points now: another pass does, whether or not anyone asks for one.
        if (plan.reload && db.state() == plan.leftAt) {
            std::lock_guard guard(m_requestGuard);
            ++m_updateID;
        }
        return false;
    }
    if (hosts) {
        db.m_hostItems->apply(*hosts);
        Q_EMIT db.hostItemsUpdated();
    }
    // Someone else moved the state on (a lock, say) and asked for the pass that settles it.
    const bool current = db.state() == plan.leftAt;
    bool reloaded = false;
    if (plan.reload && !plan.failed) {
        if (plan.partial && changes.isEmpty()) {
            db.m_items.abandonPass(); // nothing to enter: the records' revision stays
        } else {
            db.m_items.merge(changes, fresh);
        }
        if (plan.partial) {
            ++m_partialLoads;
            for (const QString &path : std::as_const(looked))
                m_unreadable.remove(path);
            for (const QString &path : std::as_const(damaged))
                m_unreadable.insert(path);
        } else {
            ++m_fullLoads;
            db.m_databaseSize.store(fresh.size);
            m_collided = fresh.collided;
            db.m_items.setCollided(fresh.collided);
            m_unreadable = QSet<QString>(fresh.unreadable.cbegin(), fresh.unreadable.cend());
        }
        // Before the state says loaded, so that whoever shows the load sees it.
        db.m_unreadableRecords.store(int(m_unreadable.size()));
        m_tracking = true;
        m_trackedEpoch = plan.epoch;
        reloaded = true;
        if (current)
            db.setState(VHDatabaseStateLoaded);
    } else if (plan.reload) {
        db.m_items.abandonPass();
        needWholeReload();
    }
    if (deleted) {
        db.destroyProxy();
        db.m_password = QString();
        db.setLastError(VHDatabase::missingError(plan.package));
        // The place stays watched, so the database is read again once it is
        // back there (moved back, or its folder found again by a sync client).
        if (db.storageType() != VHDatabaseStorageTypeUndefined || !db.storageURL().isEmpty())
            db.setupProxy();
        db.setState(VHDatabaseStateDeleted);
    } else if (!current) {
    } else if (plan.failed) {
        db.setLastError(plan.failure);
        qCWarning(vhStoreLog).noquote() << db.describe() << "updateThread:" << plan.failure.toString();
        db.setState(VHDatabaseStateError);
    } else {
        db.setLastError({});
    }
    return reloaded;
}

QStringList VHUpdatePass::takeChanges(bool *whole)
{
    // A report after this is followed by a request after the pass noted the
    // request count, so it has a pass of its own.
    std::lock_guard guard(m_requestGuard);
    *whole = std::exchange(m_wholeNeeded, false);
    m_callerWaiting = false;
    const QSet<QString> paths = std::exchange(m_changedPaths, {});
    return *whole ? QStringList() : QStringList(paths.cbegin(), paths.cend());
}

void VHUpdatePass::needWholeReload()
{
    m_tracking = false;
    std::lock_guard guard(m_requestGuard);
    m_wholeNeeded = true;
    m_changedPaths.clear();
}

bool VHUpdatePass::prepare(Plan *plan)
{
    VHDatabase &db = m_database;
    if (!db.m_proxy) {
        // A reset may have come between the request and this pass.
        if (db.storageType() == VHDatabaseStorageTypeUndefined && db.storageURL().isEmpty())
            return false;
        db.setupProxy();
        if (!db.m_proxy)
            return false;
    }
    plan->proxy = db.m_proxy;
    plan->package = db.m_proxy->presentedItemURL();
    plan->epoch = db.m_epoch;
    const QString &package = plan->package;
    VHError &failure = plan->failure;
    bool &failed = plan->failed;
    // Before the first read of a package: put back a database a crash left
    // aside, and clear what crashed writers left behind.
    VHLeftoverSweeper::atStart(db.m_proxy->packageLock(), package,
                               {db.m_locations.sharedContainer() + u'/' + VHBackups::folderName(),
                                VHPrivateFolder::scratchFolder()},
                               2000);

    if (isConfigUpdated(package)) {
        db.m_password = QString();
        db.setState(VHDatabaseStateConfigChanged);
        const std::optional<QJsonObject> configuration = loadConfig(package, &failure);
        db.m_configuration = configuration.value_or(QJsonObject());
        if (configuration)
            db.setState(VHDatabaseStateLocked);
        else
            failed = true;
    }
    if (db.state() == VHDatabaseStateConfigChanged)
        db.setState(VHDatabaseStateNone);
    // An earlier error with no config in memory is retried like a first read.
    const bool errorWithoutConfig = db.state() == VHDatabaseStateError && db.m_configuration.isEmpty();
    // A package found gone may be made anew where it was: the set-up assistant
    // does so after a deletion, and on a first run the helper may look before the
    // package exists. Once its config is there it is read like a first one, and
    // the host items of the old one go with it.
    const bool madeAgain = db.state() == VHDatabaseStateDeleted
        && QFileInfo::exists(VHPackagePaths::configFile(package));
    if (madeAgain)
        m_updateHostItems.store(true);
    if (!failed
        && (db.state() == VHDatabaseStateNone || db.state() == VHDatabaseStateCloudUnavailable || errorWithoutConfig
            || madeAgain)) {
        const std::optional<QJsonObject> configuration = loadConfig(package, &failure);
        db.m_configuration = configuration.value_or(QJsonObject());
        if (configuration)
            db.setState(VHDatabaseStateLocked);
        else
            failed = true;
    }
    if (!failed && m_updateHostItems.exchange(false)) {
        plan->hosts = true;
        db.m_hostItems->beginPass();
    }
    // An earlier error with the config in memory is retried once a password is verified.
    const VHDatabaseState checking = db.state();
    if (!failed && !db.m_password.isNull()
        && (checking == VHDatabaseStateLocked || checking == VHDatabaseStateWrongPassword
            || checking == VHDatabaseStateError)) {
        // The key is derived without the lock; planReload() follows once it is settled.
        plan->check = PasswordCheck{db.m_password, db.m_configuration, checking};
        return true;
    }
    planReload(plan);
    return true;
}

bool VHUpdatePass::settlePassword(Plan *plan, const VHCrypto::OpenedKey &opened)
{
    VHDatabase &db = m_database;
    const PasswordCheck &check = *plan->check;
    if (db.m_epoch != plan->epoch) {
        // Another location or database meanwhile: the next pass starts afresh.
        if (plan->hosts)
            m_updateHostItems.store(true);
        needWholeReload();
        std::lock_guard guard(m_requestGuard);
        ++m_updateID;
        return false;
    }
    if (db.state() != check.from || db.m_password != check.password || db.m_configuration != check.assets) {
        // Locked, given another password or another config while the key was
        // derived: what was derived answers a question nobody asks any more.
        std::lock_guard guard(m_requestGuard);
        ++m_updateID;
    } else if (opened.isValid()) {
        db.m_crypto->adopt(opened);
        db.setState(VHDatabaseStateUnlocked);
    } else {
        db.setState(VHDatabaseStateWrongPassword);
        db.m_password = QString();
    }
    planReload(plan);
    return true;
}

void VHUpdatePass::planReload(Plan *plan)
{
    VHDatabase &db = m_database;
    const bool failed = plan->failed;
    const QString &package = plan->package;
    // Loading here is a pass given up before it could read the records (the
    // location changed under it): they are read now.
    if (!failed
        && (db.state() == VHDatabaseStateLoaded || db.state() == VHDatabaseStateUnlocked
            || db.state() == VHDatabaseStateLoading)) {
        // Records read whole before, under this presenter, and since followed
        // by every reported change: the reported paths are enough.
        const bool following = db.state() == VHDatabaseStateLoaded && m_tracking && m_trackedEpoch == db.m_epoch;
        db.setState(VHDatabaseStateLoading);
        plan->reload = true;
        plan->before = db.m_items.beginPass();
        bool whole = true;
        const QStringList paths = takeChanges(&whole);
        if (following && !whole) {
            plan->partial = true;
            plan->paths = VHIncrementalLoader::plan(package, paths, plan->before);
        }
    } else {
        // No reload now: the next one reads everything, what was reported included.
        bool whole = true;
        takeChanges(&whole);
        needWholeReload();
    }
    plan->leftAt = db.state();
}

std::optional<QJsonObject> VHUpdatePass::loadConfig(const QString &package, VHError *error)
{
    VHDatabase &db = m_database;
    const QString path = VHPackagePaths::configFile(package);
    // The signature is taken before the read: a change while reading shows on the next pass.
    db.m_configSignature = VHFileSignature::of(path);
    VHError failure;
    std::optional<QJsonObject> configuration;
    if (!db.m_proxy) {
        failure = {VHDatabase::errorDomain(), VHDatabase::NotOpen, QStringLiteral("No database is open")};
    } else if (const std::optional<QByteArray> bytes = db.m_proxy->loadData(path, &failure)) {
        configuration = VHConfigFile::decode(*bytes, &failure);
        if (!configuration) {
            // Read but not understood: the file is damaged, whatever step refused it.
            qCWarning(vhStoreLog).noquote() << db.describe() << "loadConfig:" << failure.toString();
            failure = {VHDatabase::errorDomain(), VHDatabase::KeyFileDamaged,
                       QStringLiteral("The database's key file is damaged")};
        }
    }
    if (!configuration) {
        qCWarning(vhStoreLog).noquote() << db.describe() << "loadConfig:" << failure.toString();
        vhSetError(error, failure);
    }
    return configuration;
}

bool VHUpdatePass::isConfigUpdated(const QString &package)
{
    VHDatabase &db = m_database;
    std::optional<VHFileSignature> &known = db.m_configSignature;
    if (!known)
        return false;
    const QString path = VHPackagePaths::configFile(package);
    const std::optional<VHFileSignature> now = VHFileSignature::of(path);
    if (!now || *now == *known)
        return false;
    // Sync engines and backup tools set times and rewrite files with the same
    // bytes: only another configuration (a password changed elsewhere, another
    // database) locks this program.
    VHError ignored;
    const std::optional<QByteArray> bytes = db.m_proxy->loadData(path, &ignored);
    const std::optional<QJsonObject> configuration = bytes ? VHConfigFile::decode(*bytes, &ignored) : std::nullopt;
    if (!configuration || *configuration != db.m_configuration)
        return true;
    known = now;
    return false;
}

bool VHUpdatePass::isDatabaseDeleted(const QString &package)
{
    const VHDatabase::Environment &env = m_database.m_env;
    for (int attempt = 0; attempt < env.deletionProbeTries; ++attempt) {
        if (QFileInfo(package).isDir() && QFileInfo::exists(VHPackagePaths::configFile(package)))
            return false;
        sleepMs(env.deletionProbePauseMs);
    }
    return true;
}
