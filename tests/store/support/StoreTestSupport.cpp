/*
 * Sets up stores on folders of their own for tests and waits for them while events are served.
 * TestStore ties together a crypto object, a database and a recorder whose counters follow the
 * database's signals. The store's waits all go through waitFor(), which polls a condition;
 * waitSettled() also uses the recorder's run count. The free functions make folders and databases
 * and decrypt single files, and ScopedLimit changes a process limit for one scope.
 */
#include "StoreTestSupport.h"

#include "TestEnvironment.h"
#include "VHConfigFile.h"
#include "VHPackagePaths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>

StoreRecorder::StoreRecorder(VHDatabase &database)
{
    // Direct connections run these handlers in the emitting thread, without waiting for an event
    // loop, hence the mutex and the atomic counters. The database is the context object, so the
    // connections last as long as it does and the recorder must outlive it.
    QObject::connect(&database, &VHDatabase::stateChanged, &database, [this](int state) {
        QMutexLocker locker(&m_mutex);
        m_states.append(state);
    }, Qt::DirectConnection);
    QObject::connect(&database, &VHDatabase::updated, &database, [this] { ++m_updates; }, Qt::DirectConnection);
    QObject::connect(&database, &VHDatabase::hostItemsUpdated, &database, [this] { ++m_hostUpdates; },
                     Qt::DirectConnection);
    QObject::connect(&database, &VHDatabase::busyStateChanged, &database, [this](bool busy) {
        if (!busy)
            ++m_runs;
    }, Qt::DirectConnection);
}

QList<int> StoreRecorder::states() const
{
    QMutexLocker locker(&m_mutex);
    return m_states;
}

void StoreRecorder::clear()
{
    QMutexLocker locker(&m_mutex);
    m_states.clear();
    m_updates = 0;
    m_hostUpdates = 0;
    m_runs = 0;
}

TestStore::TestStore(const QString &folder, int passPauseMs,
                     const std::function<void(VHDatabase::Environment &)> &adjust)
    : crypto(std::make_unique<VHCrypto>())
{
    VHDatabase::Environment environment;
    environment.sharedContainer = QDir(folder).filePath(QStringLiteral("container"));
    environment.crypto = crypto.get();
    environment.passPauseMs = passPauseMs;
    environment.deletionProbePauseMs = 20;
    environment.readRetryLimitMs = 300;
    // Runs after the defaults are set and before the database is made, so a test can override any
    // of them.
    if (adjust)
        adjust(environment);
    database = std::make_unique<VHDatabase>(environment);
    recorder = std::make_unique<StoreRecorder>(*database);
    database->setStorageType(VHDatabaseStorageTypeDropbox);
    database->setStorageURL(folder);
}

TestStore::~TestStore()
{
    // Members are destroyed in reverse order, which would take the recorder first while the
    // database could still signal into it. Closing the database here avoids that, and keeps the
    // crypto object alive until after it.
    database.reset();
}

QString TestStore::package() const
{
    return VHStoreLocations::packageInFolder(database->storageURL());
}

bool TestStore::waitIdle(int timeoutMs)
{
    // A run is over when the store is not busy and no request is left.
    return waitFor([this] { return !database->busy(); }, timeoutMs);
}

bool TestStore::waitSettled(int quietMs, int timeoutMs)
{
    int runs = recorder->runs();
    QElapsedTimer quiet;
    quiet.start();
    return waitFor([&] {
        // Comparing the run count also catches a run that began and ended between two polls. With
        // quietMs 300 and the last run ending at 1000 ms, the wait succeeds at about 1300 ms.
        if (database->busy() || recorder->runs() != runs) {
            runs = recorder->runs();
            quiet.restart();
            return false;
        }
        return quiet.elapsed() >= quietMs;
    }, timeoutMs);
}

bool TestStore::waitForState(VHDatabaseState state, int timeoutMs)
{
    return waitFor([&] { return database->state() == state && !database->busy(); }, timeoutMs);
}

bool waitFor(const std::function<bool()> &predicate, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    return true;
}

QString freshFolder(const QString &name)
{
    const QString path = TestEnvironment::root() + QStringLiteral("/store/") + name + u'-'
                         + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    QDir().mkpath(path);
    return path;
}

void createDatabase(const QString &folder, const QString &password)
{
    TestStore store(folder);
    VHError error;
    // A failed assertion leaves only this function: freshDatabase() still returns its folder, with
    // the test marked as failed.
    ASSERT_TRUE(store.database->setupDefaultDatabaseWithPassword(password, &error)) << error.toString().toStdString();
}

QString freshDatabase(const QString &name, const QString &password)
{
    const QString folder = freshFolder(name);
    createDatabase(folder, password);
    return folder;
}

QByteArray decryptedFile(const QString &package, const QString &password, const QString &path)
{
    // An unreadable config or file, a wrong password and a failed decryption all answer an empty
    // array, just as an empty item does.
    QFile configFile(VHPackagePaths::configFile(package));
    if (!configFile.open(QIODevice::ReadOnly))
        return {};
    const auto config = VHConfigFile::decode(configFile.readAll());
    VHCrypto crypto;
    if (!config || !crypto.setPassword(password, *config))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return crypto.decryptDataWithMasterPassword(file.readAll()).value_or(QByteArray());
}

ScopedLimit::ScopedLimit(int resource, unsigned long value) : m_resource(resource)
{
    rlimit limit {};
    ::getrlimit(resource, &limit);
    // Only the soft limit is changed. The hard limit stays as it was, so the destructor can raise
    // the soft one again without privileges.
    m_soft = limit.rlim_cur;
    limit.rlim_cur = value;
    ::signal(SIGXFSZ, SIG_IGN); // a write over the size limit fails with EFBIG instead
    ::setrlimit(resource, &limit);
}

ScopedLimit::~ScopedLimit()
{
    rlimit limit {};
    ::getrlimit(m_resource, &limit);
    limit.rlim_cur = m_soft;
    ::setrlimit(m_resource, &limit);
}
