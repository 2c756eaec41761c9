#pragma once

#include "VHError.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <optional>

// How much a text export (LastPass CSV, 1pif) may hold. Real exports stay far
// below every figure; a file beyond one is refused with an error that names
// the limit, before its text can take memory without bound.
struct VHImportLimits
{
    Q_DECLARE_TR_FUNCTIONS(VHImportLimits)

public:
    enum ErrorCode : qint64 {
        FileTooLarge = 20,
        RecordTooLarge = 21,
        FieldTooLong = 22,
    };

    qint64 maxFileBytes = 128ll << 20; // the whole file
    qsizetype maxRecordLength = 4 << 20; // one record: CSV characters, 1pif bytes
    qsizetype maxFieldLength = 1 << 20;  // one field or string value, in characters

    // Reads a whole file of at most maxFileBytes.
    [[nodiscard]] std::optional<QByteArray> readFile(const QString &path, VHError *error = nullptr) const;

    VHError fileTooLarge() const;
    VHError recordTooLarge(const QString &where) const;
    VHError fieldTooLong(const QString &where) const;

    static QString errorDomain(); // "VHImport"
    // "12 MB" and the like, for the texts above.
    static QString sizeText(qint64 bytes);
};
