#pragma once

#include "VHError.h"
#include "VHImportLimits.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Reads the comma-separated text of a LastPass export as real exports are
// written: UTF-8 with or without a byte-order mark (dropped), records ended by
// LF, CRLF or a lone CR, fields optionally in double quotes. Inside quotes a
// doubled quote stands for one quote, and commas and line breaks belong to the
// field; a line break inside quotes comes back as LF whatever the file used,
// so a CRLF file reads exactly like its LF twin. An empty quoted field is an
// empty field. A quote in the middle of an unquoted field is an ordinary
// character. Blank lines hold no record.
//
// A quote that is never closed, bytes that are not UTF-8, or a field, record or
// text beyond the limits fail the whole text with the line where the trouble
// starts: reading on would either swallow the rest of the file into one field,
// change the user's data or take memory without bound.
class VHLastPassCsv final
{
    Q_DECLARE_TR_FUNCTIONS(VHLastPassCsv)

public:
    VHLastPassCsv() = delete;

    enum ErrorCode : qint64 {
        UnterminatedQuote = 1,
        InvalidUtf8 = 2,
    };
    static QString errorDomain(); // "VHLastPassCsv"

    using Records = QList<QStringList>;

    [[nodiscard]] static std::optional<Records> parse(QByteArrayView bytes, VHError *error = nullptr,
                                                      const VHImportLimits &limits = {});
    [[nodiscard]] static std::optional<Records> parseText(QStringView text, VHError *error = nullptr,
                                                          const VHImportLimits &limits = {});

    // A text read as far as it goes: a quoted field that is never closed (a file
    // cut short) ends the reading instead of failing it, so that the records
    // before the one it is in can still be taken.
    struct Reading
    {
        Records records;
        QList<qsizetype> lines; // the 1-based line on which each record starts
        qsizetype cutRecordLine = 0; // where the record the text ends inside starts; 0 when it ends cleanly
        qsizetype cutQuoteLine = 0;  // where that record's quoted field that is never closed starts
    };
    // Fails like parse on bytes that are not UTF-8 and on text beyond the limits.
    [[nodiscard]] static std::optional<Reading> read(QByteArrayView bytes, VHError *error = nullptr,
                                                     const VHImportLimits &limits = {});
    [[nodiscard]] static std::optional<Reading> readText(QStringView text, VHError *error = nullptr,
                                                         const VHImportLimits &limits = {});

    // The text of UTF-8 bytes without a leading byte-order mark; fails on bytes
    // that are not UTF-8 (with the first such line in the error).
    [[nodiscard]] static std::optional<QString> decode(QByteArrayView bytes, VHError *error = nullptr);
};
