#pragma once

#include "VHDatabaseTypes.h"
#include "VHError.h"
#include "VHFileSignature.h"
#include "VHHostItem.h"
#include "VHItem.h"
#include "VHItemTable.h"
#include "VHPresenterDelegate.h"
#include "VHRecordWriter.h"
#include "VHStoreLocations.h"
#include "VHUpdatePass.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class VHCrypto;
class VHHostItemStore;
class VHPresenterProxy;

// The store: the open database package of this program, shared with the other
// program through the package on disk.
//
// Guards. The store's recursive lock (lock()/unlock(), or std::lock_guard on the
// store) serialises all work on the records, the host items, the presenter and
// the password. Every reader that walks folders and items, and every writer,
// holds it. The update thread takes it only briefly: to look at the config and
// the password before a pass, to enter the outcome of a password check, and to
// merge what the pass read; deriving the key, reading, decrypting and parsing in
// between, and the pause between passes, run without it. Attachment bodies are
// encrypted without it too (VHAttachmentStore). Readers see the records as they were before a merge or after it, and a
// write that completes while a pass reads is never undone by its merge. The
// request guard protects only the request count; where both are taken the lock
// comes first.
//
// Records are shared (VHItemPtr): an update pass refreshes the records that are
// already in memory instead of replacing them, so pointers stay valid. Their
// properties can be read at any time; their child lists only under the lock.
// snapshot() gives independent copies for work outside the lock.
//
// The work lives beside the façade: VHItemTable holds the records and their
// queries, VHRecordWriter writes them, VHDatabaseCreator makes a new package,
// and VHUpdatePass runs the update thread and its passes.
//
// Notifications are the signals below, emitted on the thread that caused them
// (the update thread for everything a pass does). Observers on the GUI thread
// connect with Qt::QueuedConnection.
class VHDatabase final : public QObject, private VHPresenterDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHDatabase)

public:
    // What tests change: the folders, the key manager, and the pauses.
    struct Environment
    {
        QString sharedContainer;          // empty = VHStoreLocations::defaultSharedContainer()
        VHCrypto *crypto = nullptr;       // null = VHCrypto::sharedInstance()
        std::function<void(int ms)> sleep; // null = a real sleep
        int passPauseMs = 1000;           // between two passes of one run
        int deletionProbeTries = 3;
        int deletionProbePauseMs = 1000;
        int readRetryLimitMs = 5000;
        int watcherSettleMs = 20;
        // Runs on the update thread once a password's key is derived and before
        // the outcome is entered, while the pass holds no lock.
        std::function<void()> derivingKey;
    };

    static VHDatabase &sharedInstance();
    explicit VHDatabase(QObject *parent = nullptr);
    explicit VHDatabase(const Environment &environment, QObject *parent = nullptr);
    ~VHDatabase() override;

    // ---- Locations and config ----
    QString localStorageURL() const;
    static QString cloudURL();
    static QString storageTypeString(int storageType) { return vhStorageTypeString(storageType); }
    static QByteArray configKey();
    static bool checkDatabaseAtURL(const QString &package);
    bool isDatabaseInCloud() const;
    bool isDatabaseLocally() const;

    VHDatabaseStorageType storageType() const { return m_storageType.load(); }
    void setStorageType(VHDatabaseStorageType type) { m_storageType.store(type); }
    QString storageURL() const;                 // the chosen folder (type 3)
    // The package that the location set now points at (empty when none); unlike
    // databaseURL() it takes no lock, and no package need be open there.
    QString packageLocation() const;
    void setStorageURL(const QString &folder);
    QByteArray cloudToken() const;
    void setCloudToken(const QByteArray &token);

    // Points the store at a location (type 2 needs a token: assertion). Does not
    // request a pass; the caller does.
    void changeStorageType(VHDatabaseStorageType type, const QString &folder, const QByteArray &token);
    // Forgets the location.
    void resetState();
    // The presented package, empty when none.
    QString databaseURL() const;
    QJsonObject configuration() const;

    // ---- Password and creation ----
    void setPassword(const QString &password); // null = lock
    QString getPassword() const;
    bool validatePassword(const QString &password);
    // Re-wraps the master key under `newPassword` and writes config.data
    // atomically. False (nothing changed) when `oldPassword` is not the stored one
    // (error code WrongPassword) or the write fails.
    [[nodiscard]] bool changePassword(const QString &oldPassword, const QString &newPassword,
                                      VHError *error = nullptr);

    enum class Creation { RefuseExisting, ReplaceExisting };
    // Creates a new database with the nine default folders at the current
    // location (the chosen folder for type 3, else the local container) and
    // leaves it open and unlocked (state 5). An existing package is refused,
    // unless ReplaceExisting: then the new one is made under a hidden name and
    // swapped in whole (VHPackageSwap); the old one is removed only after that.
    [[nodiscard]] bool setupDefaultDatabaseWithPassword(const QString &password, VHError *error = nullptr,
                                                        Creation creation = Creation::RefuseExisting);

    // ---- Update thread and state ----
    void updateCache();
    void lock();
    void unlock();
    VHDatabaseState state() const { return m_state.load(); }
    bool busy() const { return m_busy.load(); }
    VHError lastError() const;
    quint64 databaseSize() const { return m_databaseSize.load(); }
    // Records whose files are in the package but could not be read (damaged)
    // at the last load, and so are not among the items; their files are left
    // as they are. Set before the load's state change; readable without the lock.
    int unreadableRecords() const { return m_unreadableRecords.load(); }

    // The longest time the lock was held since the last reset, in milliseconds.
    double maxLockHoldMs() const;
    void resetLockStatistics();
    // What the update passes did so far: how many, how many read the whole
    // package, and how many record files they read.
    VHUpdatePass::Statistics passStatistics() const;

    // Moves on with every change to the records; readable without the lock.
    quint64 recordsRevision() const;

    // ---- Items (caller holds the lock) ----
    VHItemList folderItems() const;
    VHItemPtr itemWithUID(const QString &uid) const;
    VHItemPtr recordWithUID(const QString &uid) const; // any record, attachments too
    VHItemList favoritedItems() const;
    VHItemList trashedItems() const;
    bool isFavoritesEmpty() const { return favoritedItems().isEmpty(); }
    bool isTrashEmpty() const { return trashedItems().isEmpty(); }
    bool IsItemExists(const VHItemPtr &item) const;
    qsizetype itemCount() const { return m_items.size(); }
    // Copies of the folders with their items and attachments, linked among
    // themselves; takes the lock itself.
    VHItemList snapshot();
    // Brings the record of `uuid` in line with its file, for a caller about to
    // merge into it: another program may have written or removed the file
    // moments ago, before its report reached a pass. Reads and decrypts that one
    // file without the lock; where it holds something else than the record, or
    // is gone, a pass reads it now and this returns once the pass has entered
    // what it found. Takes the lock itself, briefly; never call it holding the
    // lock, nor on the GUI thread.
    void refreshRecord(const QString &uuid);

    // ---- Saving (each takes the lock and one coordinated write) ----
    // Each answers whether every record was written; on failure `error` holds the
    // first failure. A record that was not written is not entered in memory.
    [[nodiscard]] bool saveItem(const VHItemPtr &item, VHError *error = nullptr);
    [[nodiscard]] bool saveItems(const VHItemList &items, VHError *error = nullptr);
    [[nodiscard]] bool deleteItem(const VHItemPtr &folder, VHError *error = nullptr);
    [[nodiscard]] bool deleteItems(const VHItemList &items, VHError *error = nullptr);
    [[nodiscard]] bool moveItems(const VHItemList &items, const VHItemPtr &folder, VHError *error = nullptr);
    [[nodiscard]] bool deleteItemsWithData(const VHItemList &attachments, VHError *error = nullptr);
    [[nodiscard]] bool deleteTrashedItems(VHError *error = nullptr);

    // ---- Host items ----
    std::optional<QList<VHHostItemPtr>> hostItems();
    [[nodiscard]] bool saveHostItem(const VHHostItemPtr &item, VHError *error = nullptr);
    [[nodiscard]] bool deleteHostItems(const QList<VHHostItemPtr> &items, VHError *error = nullptr);
    [[nodiscard]] bool addToBlacklist(const QString &urlOrHost, VHError *error = nullptr);

    VHCrypto &crypto() const { return *m_crypto; }

    static QString errorDomain() { return QStringLiteral("VHDatabase"); }
    enum ErrorCode {
        InvalidIdentifier = 1,
        NoHost = 2,
        NotOpen = 3,
        WrongPassword = 4,
        AlreadyExists = 5,
        NoLocation = 6,
        DatabaseReplaced = 7, // config.data now wraps another master key than ours
        ItemGone = 8,         // the item a record was to go below is no longer there
        KeyFileDamaged = 9,   // config.data is there but cannot be decrypted or parsed
        DatabaseMissing = 10, // the package or its config.data is not at its place
    };
    // "The database at <package> is missing".
    static VHError missingError(const QString &package);
    // Whether the package of the location set, or its config.data, is missing
    // from its place now (moved or removed; a package that is there but cannot
    // be read is not missing). False when no location is set. Takes no lock: a
    // look at the disk for callers that must not act on what the store last
    // saw, such as the helper before it serves logins.
    bool isPackageMissing() const;

Q_SIGNALS:
    void stateChanged(int state);      // VHDatabaseStateChanged
    void busyStateChanged(bool busy);  // VHDatabaseBusyStateChanged
    void updated();                    // VHDatabaseUpdated
    void hostItemsUpdated();           // VHDatabaseHostItemsUpdated

private:
    // The store's own extensions, which work on its state under its lock.
    friend class VHBackups;          // drives the states of a restore
    friend class VHStorageMover;     // re-points the presenter
    friend class VHAttachmentStore;  // writes records beside their bodies
    friend class VHUpdatePass;       // the update thread

    void presentedItemDidChange() override;
    void presentedSubitemDidChangeAtURL(const QString &path) override;
    void accommodatePresentedItemDeletion() override;
    void presentedSubitemsDidChange(const QStringList &paths, bool complete) override;
    void requestPass(VHUpdatePass::Origin origin);

    // Presents the package of the current location (caller holds the lock).
    void setupProxy();
    void destroyProxy();
    // The presenter (caller holds the lock), null when none.
    VHPresenterProxy *proxy() const { return m_proxy.get(); }
    VHRecordWriter &writer() { return m_writer; }

    void setState(VHDatabaseState state);
    void setBusy(bool busy);
    void setLastError(const VHError &error);
    QString packageForCreation(VHError *error) const;
    // Runs `work` in a coordinated write on the presented package.
    bool writePackage(const std::function<bool(const QString &, VHError *)> &work, VHError *error);
    bool removeRecords(const VHItemList &items, const char *logTag, VHError *error);
    // The folder syncs of a write of many records, run without the lock; then
    // the answer: `all` and `failure` from the write, or the sync's failure.
    static bool finishGroup(VHWriteGroup *files, bool all, const VHError &failure, VHError *error);
    QString describe() const;

    Environment m_env;
    VHStoreLocations m_locations;
    VHCrypto *m_crypto;

    // The store's lock, and what is measured of it.
    QRecursiveMutex m_lock;
    int m_lockDepth = 0;
    QElapsedTimer m_lockHeld;
    std::atomic<qint64> m_maxLockHoldNs{0};

    // Guarded by the store's lock.
    // Shared with a pass that reads the package outside the lock.
    std::shared_ptr<VHPresenterProxy> m_proxy;
    // Changes whenever the presenter or the records are replaced wholesale: a
    // pass that read before such a change merges nothing.
    quint64 m_epoch = 0;
    QJsonObject m_configuration;
    VHItemTable m_items;
    QString m_password;
    std::unique_ptr<VHHostItemStore> m_hostItems;
    std::optional<VHFileSignature> m_configSignature;

    std::atomic<VHDatabaseState> m_state{VHDatabaseStateNone};
    std::atomic<VHDatabaseStorageType> m_storageType{VHDatabaseStorageTypeUndefined};
    std::atomic<bool> m_busy{false};
    std::atomic<quint64> m_databaseSize{0};
    std::atomic<int> m_unreadableRecords{0};
    // Fields read from any thread.
    mutable std::mutex m_fieldsMutex;
    VHError m_lastError;
    QString m_storageURL;
    QByteArray m_cloudToken;

    VHRecordWriter m_writer{{m_items, *m_crypto, m_proxy, m_configuration, m_configSignature}};
    // Last: its thread works on everything above, and stops first.
    VHUpdatePass m_updates{*this};
};
