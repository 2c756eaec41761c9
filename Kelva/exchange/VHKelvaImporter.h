#pragma once

#include "VHDatabaseImporter.h"
#include "VHKelvaArchiveReader.h"

#include <QCoreApplication>

// Imports a ".klvexp" archive (VHExchangeTree) into the open database without
// changing anything already there:
// - an archive folder whose uuid the store has is used as it is; one whose
//   title and type equal a store folder's is merged into that folder; any
//   other is added. Items follow their own archive folder, so two archive
//   folders merged into one store folder both keep their items.
// - an item whose uuid the store has is not imported again.
// - attachment bodies become new attachments of albums and folders of files,
//   wherever those live; a body whose name and size an attachment of that item
//   already has is not added again. So importing one archive twice adds
//   nothing the second time.
// The archive is read and checked without the store's lock; the lock is held
// to decide what is new and then for each batch of saves.
class VHKelvaImporter final : public VHDatabaseImporter
{
    Q_DECLARE_TR_FUNCTIONS(VHKelvaImporter)

public:
    QString name() const override { return QStringLiteral("Kelva"); }
    QString infoText() const override { return {}; }
    QString extensions() const override { return QStringLiteral("klvexp"); }

    [[nodiscard]] std::optional<VHImportOutcome> importFile(VHDatabase &database, const QString &path,
                                                            VHError *error = nullptr,
                                                            VHImportOutcome *partial = nullptr) override;

    // Limits for hostile archives; the defaults suit real exports.
    void setLimits(const VHKelvaArchiveReader::Limits &limits) { m_limits = limits; }

private:
    VHKelvaArchiveReader::Limits m_limits;
};
