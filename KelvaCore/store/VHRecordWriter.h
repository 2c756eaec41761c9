#pragma once

#include "VHError.h"
#include "VHFileSignature.h"
#include "VHItem.h"
#include "VHWriteGroup.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

class VHCrypto;
class VHItemTable;
class VHPresenterProxy;

// Writes the store's records to the package and enters what it wrote in the
// item table: saves, moves and removals, and the check that the package still
// wraps the master key we write with.
//
// Every call runs inside a coordinated write on the package (VHFileCoordinator)
// with the store's lock held; `package` is the path the coordination handed
// out. The writer holds references to the store's state, which the store's lock
// guards; it keeps nothing of its own.
class VHRecordWriter final
{
public:
    struct State
    {
        VHItemTable &items;
        VHCrypto &crypto;
        const std::shared_ptr<VHPresenterProxy> &proxy;
        // The config as the last pass read it, and its file's signature then.
        const QJsonObject &configuration;
        const std::optional<VHFileSignature> &configSignature;
    };

    explicit VHRecordWriter(const State &state) : m_state(state) {}
    VHRecordWriter(const VHRecordWriter &) = delete;
    VHRecordWriter &operator=(const VHRecordWriter &) = delete;

    // Whether the package's config still wraps the master key we write with
    // (another program may have replaced the database).
    [[nodiscard]] bool isOurKeyCurrent(const QString &package, VHError *error) const;

    // Writes one record by the path rule and enters it in the table.
    [[nodiscard]] bool saveRecord(const VHItemPtr &item, const QString &package, VHError *error);
    // The key check, then every record; answers whether all were written (the
    // first failure in `error`). A record that was not written is not entered.
    [[nodiscard]] bool saveRecords(const VHItemList &items, const QString &package, VHError *error);
    // Moves each record below `folder` (records already there are left alone).
    // The folders touched are noted in `folders` for one sync after the lock
    // is let go.
    [[nodiscard]] bool moveRecords(const VHItemList &items, const VHItemPtr &folder, const QString &package,
                                   VHWriteGroup *folders, VHError *error);
    // Removes one record with its files: an item with its attachments, or a
    // top-level folder with everything in it.
    [[nodiscard]] bool removeRecord(const VHItemPtr &item, const QString &package, VHError *error);
    // Removes each record (all have a parent) with its files; `logTag` names the
    // caller in the log. Folder syncs as for moveRecords().
    [[nodiscard]] bool removeRecords(const VHItemList &items, const QString &package, const char *logTag,
                                     VHWriteGroup *folders, VHError *error);

    // ---- Saves of many records, made durable together ----
    // The store's lock is held only to plan and to commit; encrypting, writing
    // and syncing the data, and the final folder syncs, run without it.
    struct Pending
    {
        VHItemPtr item;
        VHItemPtr parent;   // as planned
        QString target;     // the record file, empty: saved directly at commit
        QByteArray json;
        qsizetype staged = -1;
        int stageError = 0;
    };
    struct Group
    {
        QString package;
        QList<Pending> saves;
        VHWriteGroup files;
        QByteArray keyTag; // which master key the data was encrypted with
        VHError failure;   // the first failure
        bool all = true;
        void fail(const VHError &error);
        Group() = default;
        ~Group();
        Group(const Group &) = delete;
        Group &operator=(const Group &) = delete;
    };
    // Under the lock: where each record goes, and its JSON.
    void planGroup(const VHItemList &items, const QString &package, Group *group) const;
    // Without the lock: encrypts each record, writes it beside its target and
    // waits for its data to be on disk.
    static void stageGroup(Group *group, VHCrypto &crypto);
    // Under the lock, in a coordinated write: the key check, then the records
    // saves[from, to) are put in place and entered. A record whose place changed
    // meanwhile, or whose folder was missing, is written directly instead.
    void commitGroup(Group *group, const QString &package, qsizetype from, qsizetype to);

private:
    // Removes the files of `uuid` that lie in other folders than `parentUuid`
    // (see VHItemTable::setCollided()).
    void removeStrayCopies(const QString &uuid, const QString &parentUuid, const QString &package,
                           VHWriteGroup *folders);

    bool removeRecordFiles(const QString &base, VHWriteGroup *folders, VHError *error);
    bool writeRecordFile(const QString &path, const QByteArray &json, VHError *error);

    State m_state;
};
