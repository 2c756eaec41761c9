#pragma once

#include "VHError.h"
#include "VHImportLimits.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Reads the records of a 1pif file: UTF-8 text holding one JSON object per
// record, the records separated by lines of three asterisks, a run of
// lower-case letters, digits, commas and hyphens, and three asterisks.
//
// The text is split on whole separator lines only and every record is parsed
// on its own, so a broken or truncated record costs only itself, and nothing
// inside a value is ever rewritten. A file, record or string value beyond the
// limits fails the whole text before it can take memory without bound.
class VH1PifReader final
{
    Q_DECLARE_TR_FUNCTIONS(VH1PifReader)

public:
    VH1PifReader() = delete;

    struct Records
    {
        QList<QJsonObject> records;
        QList<qsizetype> lines; // the 1-based line on which each record starts
        int skipped = 0; // records that are not valid JSON or not a JSON object
        QStringList skipReasons; // why, for the first few of them
        // The text has the shape of a 1pif file: a separator line, or a first
        // record that begins as a JSON object.
        bool shaped = false;
    };

    // The file a chosen path stands for: the path itself, or "data.1pif" in it
    // when it is a folder (an exported ".1pif" package).
    static QString resolvedPath(const QString &path);

    // The bytes of a ".1pif" file (or package, see resolvedPath; the extension
    // in any letter case). Fails for another extension or an unreadable file.
    [[nodiscard]] static std::optional<QByteArray> readFile(const QString &path, VHError *error = nullptr,
                                                            const VHImportLimits &limits = {});

    // The record texts between separator lines, blank ones left out.
    static QList<QByteArrayView> splitRecords(QByteArrayView text);
    static bool isSeparatorLine(QByteArrayView line);

    [[nodiscard]] static std::optional<Records> parse(QByteArrayView text, VHError *error = nullptr,
                                                      const VHImportLimits &limits = {});
};
