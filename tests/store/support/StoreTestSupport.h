#pragma once

#include "VHCrypto.h"
#include "VHDatabase.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>

// Records what a store announces, from whatever thread it announces it.
class StoreRecorder
{
public:
    explicit StoreRecorder(VHDatabase &database);

    QList<int> states() const;
    void clear();
    int updates() const { return m_updates.load(); }
    int hostUpdates() const { return m_hostUpdates.load(); }
    int runs() const { return m_runs.load(); }

private:
    mutable QMutex m_mutex;
    QList<int> m_states;
    std::atomic<int> m_updates{0};
    std::atomic<int> m_hostUpdates{0};
    std::atomic<int> m_runs{0};
};

// A store on a chosen folder of its own, with short pauses and its own key
// manager, so tests in one process do not share a master key.
struct TestStore
{
    explicit TestStore(const QString &folder, int passPauseMs = 50,
                       const std::function<void(VHDatabase::Environment &)> &adjust = {});
    ~TestStore();

    QString package() const;
    // The waits end as soon as their condition holds; the deadlines only bound a
    // failure, and are long because a sanitizer build on a loaded machine can
    // take many seconds to derive a key and load.
    // Waits until the store is idle in one of the end states of a pass.
    bool waitIdle(int timeoutMs = 60000);
    bool waitForState(VHDatabaseState state, int timeoutMs = 60000);
    // Waits until no run has started for `quietMs` (late notices of another
    // program's writes may start one more).
    bool waitSettled(int quietMs = 300, int timeoutMs = 60000);

    std::unique_ptr<VHCrypto> crypto;
    std::unique_ptr<VHDatabase> database;
    std::unique_ptr<StoreRecorder> recorder;
};

// Runs `predicate` until it holds, serving events meanwhile. The deadline only
// bounds a failure; it is long for the same reason as the store's waits above.
bool waitFor(const std::function<bool()> &predicate, int timeoutMs = 30000);

// A fresh folder under the test's private root.
QString freshFolder(const QString &name);

// A new database in `folder` with `password` made by a store that is then closed.
void createDatabase(const QString &folder, const QString &password);
// Both: a fresh folder named after `name` with a new database with `password` in it.
QString freshDatabase(const QString &name, const QString &password);

// Reads and decrypts an item file of a package with the given password.
QByteArray decryptedFile(const QString &package, const QString &password, const QString &path);

// Lowers a resource limit of the whole process for one scope: RLIMIT_FSIZE makes
// writes fail and RLIMIT_NOFILE makes opening fail, also for root.
class ScopedLimit
{
public:
    ScopedLimit(int resource, unsigned long value);
    ~ScopedLimit();
    ScopedLimit(const ScopedLimit &) = delete;
    ScopedLimit &operator=(const ScopedLimit &) = delete;

private:
    int m_resource;
    unsigned long m_soft;
};
