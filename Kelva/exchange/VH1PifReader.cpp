/*
 * Turns a chosen path into bytes and those bytes into JSON objects. readFile() settles the path
 * and extension, and parse() cuts the text with splitRecords() and takes the pieces in order. The
 * pieces are views into the caller's bytes, which must stay alive meanwhile; parse() also relies
 * on this to work out line numbers from pointer distances. A broken piece is counted and
 * explained, while one over a limit ends the whole parse with an error.
 */
#include "VH1PifReader.h"

#include "VHImportResult.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

// Empty text counts as blank, so two separator lines in a row yield no record.
bool isBlank(QByteArrayView text)
{
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

// The length of the longest key or string inside a value. The JSON parser
// bounds the nesting, so the recursion is bounded too.
qsizetype longestString(const QJsonValue &value)
{
    // Sizes are in UTF-16 units after unescaping. Numbers, booleans and null count as 0, and
    // {"a":["xyz"]} gives 3.
    qsizetype longest = 0;
    if (value.isString()) {
        longest = value.toString().size();
    } else if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            longest = qMax(longest, longestString(element));
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            longest = qMax(longest, qMax(it.key().size(), longestString(it.value())));
    }
    return longest;
}

// The result still points into the same bytes, which parse() needs for its line count.
QByteArrayView trimmedStart(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.first(1)))
        text = text.sliced(1);
    return text;
}

QByteArrayView trimmedEnd(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.last(1)))
        text.chop(1);
    return text;
}

// Why a record's text is no record, in words. `atEnd`: nothing follows it in
// the file, not even a separator line.
QString brokenRecordReason(const QJsonParseError &parseError, QByteArrayView recordText, qsizetype line, bool atEnd)
{
    // Besides the three codes for unfinished values, an error at or past the last non-blank byte
    // also means the parser ran out of text.
    const bool cut = parseError.error == QJsonParseError::UnterminatedObject
        || parseError.error == QJsonParseError::UnterminatedArray
        || parseError.error == QJsonParseError::UnterminatedString
        || parseError.offset >= trimmedEnd(recordText).size();
    if (cut && atEnd)
        return VH1PifReader::tr("the file ends inside the record on line %1").arg(line);
    if (cut)
        return VH1PifReader::tr("the record on line %1 is cut short").arg(line);
    if (parseError.error == QJsonParseError::IllegalUTF8String)
        return VH1PifReader::tr("the record on line %1 is not UTF-8 text").arg(line);
    // The line goes in first, so a percent sign in the parser's message can't be taken for a
    // placeholder.
    return VH1PifReader::tr("the record on line %1 is not valid JSON (%2)").arg(line).arg(parseError.errorString());
}

} // namespace

QString VH1PifReader::resolvedPath(const QString &path)
{
    if (QFileInfo(path).isDir())
        return QDir(path).filePath(u"data.1pif"_s);
    return path;
}

std::optional<QByteArray> VH1PifReader::readFile(const QString &path, VHError *error, const VHImportLimits &limits)
{
    const QString filePath = resolvedPath(path);
    // Checked after the path is resolved, so a folder passes whatever its own name is.
    if (QFileInfo(filePath).suffix().compare(u"1pif"_s, Qt::CaseInsensitive) != 0) {
        vhSetError(error, VHError::posix(EINVAL, tr("Not a 1Password interchange file")));
        return std::nullopt;
    }
    return limits.readFile(filePath, error);
}

bool VH1PifReader::isSeparatorLine(QByteArrayView line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    // Seven is three asterisks, one character and three asterisks: "***a***" passes and "******"
    // doesn't. It also keeps the slice below from getting a negative length.
    if (line.size() < 7 || !line.startsWith("***") || !line.endsWith("***"))
        return false;
    for (char c : line.sliced(3, line.size() - 6)) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ',' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

QList<QByteArrayView> VH1PifReader::splitRecords(QByteArrayView text)
{
    // A leading byte order mark would otherwise hide the opening brace of the first record.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    QList<QByteArrayView> records;
    qsizetype recordStart = 0;
    qsizetype lineStart = 0;
    while (lineStart < text.size()) {
        qsizetype lineEnd = text.indexOf('\n', lineStart);
        const qsizetype next = lineEnd < 0 ? text.size() : lineEnd + 1;
        if (lineEnd < 0)
            lineEnd = text.size();
        if (isSeparatorLine(text.sliced(lineStart, lineEnd - lineStart))) {
            // In "{}\n***a***\n{}" the separator starts at offset 3, so the first record is "{}\n"
            // and the next one starts at 11.
            const QByteArrayView record = text.sliced(recordStart, lineStart - recordStart);
            if (!isBlank(record))
                records.append(record);
            recordStart = next;
        }
        lineStart = next;
    }
    // A last record without its separator line is still a record.
    const QByteArrayView rest = text.sliced(recordStart);
    if (!isBlank(rest))
        records.append(rest);
    return records;
}

std::optional<VH1PifReader::Records> VH1PifReader::parse(QByteArrayView text, VHError *error,
                                                        const VHImportLimits &limits)
{
    if (text.size() > limits.maxFileBytes) {
        vhSetError(error, limits.fileTooLarge());
        return std::nullopt;
    }
    Records result;
    const QList<QByteArrayView> texts = splitRecords(text);
    result.records.reserve(texts.size());
    result.lines.reserve(texts.size());
    result.shaped = !texts.isEmpty() && trimmedStart(texts.first()).startsWith('{');
    const char *const end = text.data() + text.size();
    const char *counted = text.data(); // lines are counted up to here
    qsizetype line = 1;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QByteArrayView recordText = texts.at(i);
        // Each record after the first has a separator line before it.
        result.shaped = result.shaped || i > 0;
        const char *start = trimmedStart(recordText).data();
        line += QByteArrayView(counted, start - counted).count('\n');
        counted = start;
        // Tested before parsing, so an oversized record is never built in memory.
        if (recordText.size() > limits.maxRecordLength) {
            vhSetError(error, limits.recordTooLarge(tr("Record %1").arg(i + 1)));
            return std::nullopt;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(recordText.toByteArray(), &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            const QString reason = parseError.error != QJsonParseError::NoError
                ? brokenRecordReason(parseError, recordText, line, recordText.data() + recordText.size() == end)
                : tr("the record on line %1 is not a JSON object").arg(line);
            ++result.skipped;
            // The count goes on rising after the list of reasons is full.
            if (result.skipReasons.size() < VHImportResult::MaxSkipReasons)
                result.skipReasons.append(reason);
            continue;
        }
        const QJsonObject record = document.object();
        if (longestString(record) > limits.maxFieldLength) {
            vhSetError(error, limits.fieldTooLong(tr("Record %1").arg(i + 1)));
            return std::nullopt;
        }
        // Both lists grow together, so an index means the same record in each; skipped records are
        // in neither.
        result.records.append(record);
        result.lines.append(line);
    }
    return result;
}
