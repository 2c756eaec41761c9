#pragma once

#include "VHDatabaseImporter.h"
#include "VHError.h"
#include "VHImportResult.h"
#include "VHLastPassCsv.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Imports the CSV file that LastPass exports: every row becomes one new item
// with a fresh UUID, for the standard folder of its type. A row is a web login,
// or, with the url "http://sn", a secure note: a plain note, or one of the
// structured kinds named by a first line "NoteType:<kind>" (VHLastPassNoteKind).
// A structured note of a kind without a table is kept as a plain note with its
// text unchanged.
//
// The columns are taken by name from the header row when the file has one
// (exports carry seven columns, or eight with "totp"); without a header, rows
// of the seven columns url, username, password, extra, name, grouping, fav are
// read by position. Rows of another width are skipped and counted. The
// grouping is not read: items go to the standard folders of their types.
//
// Building the items needs no store: mapFile and mapData only read and map,
// and may run on any thread.
class VHLastPassImporter final : public VHDatabaseImporter
{
    Q_DECLARE_TR_FUNCTIONS(VHLastPassImporter)

public:
    // One row by column name; a column the file lacks is empty.
    struct Row
    {
        QString url;
        QString username;
        QString password;
        QString totp;
        QString extra;
        QString name;
        QString grouping;
        QString fav;
    };

    static QString secureNoteURL(); // "http://sn"

    QString name() const override; // "LastPass"
    QString infoText() const override; // the hint for the open panel
    QString extensions() const override; // "csv"

    // The items of an exported file, and why rows were skipped. A quoted field
    // that is never closed costs the record it is in; the lines after it are
    // read on (VHLastPassCsv::Reading).
    // Fails when the file cannot be read, is not UTF-8 or goes beyond the
    // limits (VHLastPassCsv), and, with the reason in words, when it yields no
    // item: it is empty, has no header and no row of the seven columns, or
    // every row was skipped.
    // Maps the file without the store's lock, then files and saves the items.
    [[nodiscard]] std::optional<VHImportOutcome> importFile(VHDatabase &database, const QString &path,
                                                            VHError *error = nullptr,
                                                            VHImportOutcome *partial = nullptr) override;

    [[nodiscard]] std::optional<VHImportResult> mapFile(const QString &path, VHError *error = nullptr) const;
    [[nodiscard]] std::optional<VHImportResult> mapData(QByteArrayView bytes, VHError *error = nullptr) const;
    // The items of parsed records; `lines` gives the line each starts on, for
    // the reasons a record is skipped (its place in the list when not given).
    VHImportResult mapRecords(const VHLastPassCsv::Records &records, const QList<qsizetype> &lines = {}) const;
    // The same for a reading, with the record it left out for a quote that is
    // never closed.
    VHImportResult mapReading(const VHLastPassCsv::Reading &reading) const;

    // The item of one row, stamped with `now`.
    static VHImportedItem mapRow(const Row &row, qint64 now);

    // Size limits of the file and its fields; the defaults suit real exports.
    void setLimits(const VHImportLimits &limits) { m_limits = limits; }

private:
    VHImportLimits m_limits;
};
