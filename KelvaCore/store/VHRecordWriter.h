#pragma once

#include "VHError.h"
#include "VHFileSignature.h"
#include "VHItem.h"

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
    [[nodiscard]] bool moveRecords(const VHItemList &items, const VHItemPtr &folder, const QString &package,
                                   VHError *error);
    // Removes one record with its files: an item with its attachments, or a
    // top-level folder with everything in it.
    [[nodiscard]] bool removeRecord(const VHItemPtr &item, const QString &package, VHError *error);
    // Removes each record (all have a parent) with its files; `logTag` names the
    // caller in the log.
    [[nodiscard]] bool removeRecords(const VHItemList &items, const QString &package, const char *logTag,
                                     VHError *error);

private:
    bool removeRecordFiles(const QString &base, VHError *error);

    State m_state;
};
