#pragma once

#include "VHError.h"

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

// Coordination of the programs that share one package: an advisory flock on a
// lock file kept outside the package, in the user's runtime folder, named after
// a hash of the package's canonical path (so both programs find the same file
// however they spelled the path, and a package moved away leaves no lock file
// inside it). The kernel drops the lock when its holder dies, so a killed
// program never blocks the other. A second file beside it queues the writers:
// one that waits goes in before readers that come after it.
//
// One object per package and process. It is re-entrant on the thread that holds
// it, except that a thread holding it shared cannot ask for it exclusive; other
// threads of the process wait as another program would.
class VHPackageLock final
{
public:
    enum Mode { Shared, Exclusive };

    explicit VHPackageLock(const QString &package);
    ~VHPackageLock();
    VHPackageLock(const VHPackageLock &) = delete;
    VHPackageLock &operator=(const VHPackageLock &) = delete;

    static QString lockFilePath(const QString &package);

    // Waits up to `timeoutMs` for the lock; false with an error when it could not
    // be had (timeout, no runtime folder).
    [[nodiscard]] bool lock(Mode mode, int timeoutMs, VHError *error = nullptr);
    void unlock();

    QString package() const { return m_package; }

private:
    [[nodiscard]] bool acquireFile(Mode mode, int timeoutMs, VHError *error);

    QString m_package;
    QString m_lockFile;
    QString m_queueFile;
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::thread::id m_owner;
    int m_depth = 0;
    Mode m_mode = Shared;
    int m_fd = -1;
    int m_queueFd = -1;
};

// Holds a VHPackageLock for one scope.
class VHPackageLocker final
{
public:
    VHPackageLocker(VHPackageLock &lock, VHPackageLock::Mode mode, int timeoutMs, VHError *error)
        : m_lock(lock), m_locked(lock.lock(mode, timeoutMs, error))
    {
    }
    ~VHPackageLocker()
    {
        if (m_locked)
            m_lock.unlock();
    }
    VHPackageLocker(const VHPackageLocker &) = delete;
    VHPackageLocker &operator=(const VHPackageLocker &) = delete;

    bool isLocked() const { return m_locked; }

private:
    VHPackageLock &m_lock;
    bool m_locked;
};
