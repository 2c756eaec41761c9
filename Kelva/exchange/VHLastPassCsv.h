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
// Bytes that are not UTF-8, or a field, record or text beyond the limits fail
// the whole text with the line where the trouble starts: reading on would
// change the user's data or take memory without bound. A quote that is never
// closed fails parse(); read() takes the records around it (see Reading).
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

    // A text read as far as it can be. A quoted field that is never closed (a
    // stray quote, a closing one lost, a file cut short) would make the rest of
    // the text one field; instead the record it is in is left out and the
    // reading goes on at the line after the one the quote is on. What follows
    // holds no quoted field that is not closed on its own line (any lone quote
    // would have closed this one), so every line after it is read as a record
    // of its own; lines that were the broken field's own go on to fail as
    // records of the wrong width, each with its line.
    struct Reading
    {
        Records records;
        QList<qsizetype> lines;    // the 1-based line on which each record starts
        QList<qsizetype> endLines; // and the line on which it ends
        // Where the record with a quote that is never closed starts (0 for none),
        // where that quote is, and where the reading went on after it (0 when
        // the text ends on the quote's line).
        qsizetype cutRecordLine = 0;
        qsizetype cutQuoteLine = 0;
        qsizetype resumedLine = 0;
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
