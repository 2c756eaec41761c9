#pragma once

#include <QString>

// One running copy of a program per user: an exclusive flock on a file in the
// private runtime folder. The lock belongs to the open file, so it ends with the
// process however the process ends; a stale lock file left behind is harmless.
class VHSingleInstanceLock final
{
    Q_DISABLE_COPY_MOVE(VHSingleInstanceLock)

public:
    // `name` names the lock file inside VHPrivateFolder::runtimeFolder("kelva").
    explicit VHSingleInstanceLock(const QString &name);
    ~VHSingleInstanceLock(); // releases the lock

    // False when another process holds the lock (`*heldElsewhere` true) or the
    // file cannot be opened (`error` says why).
    [[nodiscard]] bool tryLock(bool *heldElsewhere = nullptr, QString *error = nullptr);
    void unlock();
    bool isLocked() const { return m_fd >= 0; }
    QString path() const { return m_path; }

    // The full path of the lock file for `name`; empty without a runtime folder.
    static QString lockFilePath(const QString &name);

private:
    QString m_path;
    int m_fd = -1;
};
