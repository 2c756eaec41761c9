#pragma once

#include "VHError.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

class VHDatabase;

// Dated backups of the database package in the "Backups" folder of the shared
// container (the same for both programs, whatever the storage location), and
// restore.
//
// A backup is a full copy of the package in a folder named after the local time
// it began, "MM-dd-yy-HH-mm-ss". The name is its date: it survives copies, and
// the filesystem here keeps no creation date. A backup is built under a hidden
// name and renamed into place without replacing anything, so two backups never
// merge: the second of one second takes the next free second's name. An
// interrupted one is never counted. It is taken under the package's shared coordination lock: writers of
// either program wait, readers go on; the store's own lock is held only to read
// where the package is.
//
// A restore copies the backup to a hidden sibling of the store's own package,
// then swaps it in under the exclusive coordination lock; on any failure the
// live package stays as it was.
class VHBackups final
{
public:
    struct Options
    {
        std::function<int()> backupLimit;     // null = the "BackupLimit" default
        std::function<bool(const QString &step)> beforeStep; // false makes that step fail (tests)
    };

    explicit VHBackups(VHDatabase &database);
    VHBackups(VHDatabase &database, Options options);

    static QString folderName() { return QStringLiteral("Backups"); }
    static QString nameFormat() { return QStringLiteral("MM-dd-yy-HH-mm-ss"); }
    static constexpr qint64 minimumAgeSeconds = 86401;

    QString backupsFolder() const;

    // At most one a day, only when the package changed since the newest backup
    // and its key file can be read;
    // then the oldest backups beyond the limit are removed (a limit below 1
    // keeps one). True when a backup was made.
    [[nodiscard]] bool backupIfNeeded(VHError *error = nullptr);
    // A backup now; its path, or empty on failure.
    QString backupDatabase(VHError *error = nullptr);
    // Every visible entry of the Backups folder, unsorted; nothing when the
    // folder does not exist or cannot be listed.
    std::optional<QStringList> backupURLs() const;
    // Whether the Backups folder holds a dated backup whose key file can be
    // read (none was ever made when the folder does not exist). Takes no lock.
    bool hasBackups() const;
    // Replaces the store's package with the backup at `backup` and leaves the
    // store to reload it (it ends locked).
    [[nodiscard]] bool restoreDatabaseFromURL(const QString &backup, VHError *error = nullptr);

    // The date a backup's name gives, in local time; invalid for other names.
    static QDateTime dateOfBackup(const QString &name);

    static QString errorDomain() { return QStringLiteral("VHBackups"); }
    enum ErrorCode {
        NoDatabase = 1,
        NotABackup = 2,
        InjectedFault = 3,
        MadeMomentsAgo = 4, // the names of this second and the next ones are taken
    };
    // How many seconds from its start on a backup tries for a free name.
    static constexpr int sameSecondTries = 5;

    static QString stepCopy() { return QStringLiteral("copy"); }
    static QString stepSwap() { return QStringLiteral("swap"); }

private:
    int limit() const;
    bool step(const QString &name, VHError *error) const;
    QString presentedPackage() const;

    VHDatabase &m_database;
    Options m_options;
    std::mutex m_backupMutex;
};
