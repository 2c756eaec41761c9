#pragma once

#include "VHDatabaseImporter.h"
#include "VHError.h"
#include "VHImportLimits.h"
#include "VHImportResult.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

// Imports the interchange file ("1pif") that 1Password writes when it exports
// all items: every record of a known type becomes one new item of the
// catalogue, with a fresh UUID, for the standard folder of its type. The
// record's own identifier, folder, trash state, attachments and earlier
// passwords are not carried over.
//
// Building the items needs no store: mapFile and mapData only read and map,
// and may run on any thread.
class VH1PasswordImporter final : public VHDatabaseImporter
{
    Q_DECLARE_TR_FUNCTIONS(VH1PasswordImporter)

public:
    QString name() const override; // "1Password"
    QString infoText() const override; // the hint for the open panel
    QString extensions() const override; // "1pif"

    // The items of a ".1pif" file or package folder, and why records were
    // skipped: broken records inside it cost only themselves. A record with
    // parts of the wrong kind gives what can be read of it and is counted with
    // those parts; one of which nothing can be read is skipped. Fails when the
    // file cannot be read or goes beyond the limits, and, with the reason in
    // words, when it yields no item: it is not a 1pif file, holds no records,
    // or none of its records could be imported.
    // Maps the file without the store's lock, then files and saves the items.
    [[nodiscard]] std::optional<VHImportOutcome> importFile(VHDatabase &database, const QString &path,
                                                            VHError *error = nullptr,
                                                            VHImportOutcome *partial = nullptr) override;

    [[nodiscard]] std::optional<VHImportResult> mapFile(const QString &path, VHError *error = nullptr) const;
    // The same for the file's text.
    [[nodiscard]] std::optional<VHImportResult> mapData(QByteArrayView text, VHError *error = nullptr) const;

    // The item of one record; nothing for a record of a type that is not imported.
    std::optional<VHImportedItem> mapRecord(const QJsonObject &record) const;

    // Size limits of the file, its records and its values; the defaults suit real exports.
    void setLimits(const VHImportLimits &limits) { m_limits = limits; }

private:
    VHImportLimits m_limits;
};
