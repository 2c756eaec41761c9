#include "VHLastPassCsv.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

bool decodesCleanly(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text)
    return !decoder.hasError();
}

// The 1-based line holding the first bytes that are not UTF-8. A line feed is
// never part of a multi-byte sequence, so lines can be checked one by one.
qsizetype firstBadLine(QByteArrayView bytes)
{
    qsizetype line = 1;
    qsizetype start = 0;
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        if (!decodesCleanly(bytes.sliced(start, end - start)))
            return line;
        ++line;
        start = end + 1;
    }
    return line - 1;
}

} // namespace

QString VHLastPassCsv::errorDomain()
{
    return u"VHLastPassCsv"_s;
}

std::optional<QString> VHLastPassCsv::decode(QByteArrayView bytes, VHError *error)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        vhSetError(error,
            VHError { errorDomain(), InvalidUtf8,
                tr("The file is not UTF-8 text (line %1).").arg(firstBadLine(bytes)) });
        return std::nullopt;
    }
    return text;
}

namespace {

// A strict parse: a reading cut short by a quote that never closes is an error.
std::optional<VHLastPassCsv::Records> wholeRecords(std::optional<VHLastPassCsv::Reading> reading, VHError *error)
{
    if (!reading)
        return std::nullopt;
    if (reading->cutRecordLine > 0) {
        vhSetError(error,
            VHError { VHLastPassCsv::errorDomain(), VHLastPassCsv::UnterminatedQuote,
                VHLastPassCsv::tr("A quoted field that starts on line %1 is never closed.").arg(reading->cutQuoteLine) });
        return std::nullopt;
    }
    return std::move(reading->records);
}

} // namespace

std::optional<VHLastPassCsv::Records> VHLastPassCsv::parse(QByteArrayView bytes, VHError *error,
                                                           const VHImportLimits &limits)
{
    return wholeRecords(read(bytes, error, limits), error);
}

std::optional<VHLastPassCsv::Records> VHLastPassCsv::parseText(QStringView text, VHError *error,
                                                               const VHImportLimits &limits)
{
    return wholeRecords(readText(text, error, limits), error);
}

std::optional<VHLastPassCsv::Reading> VHLastPassCsv::read(QByteArrayView bytes, VHError *error,
                                                          const VHImportLimits &limits)
{
    if (bytes.size() > limits.maxFileBytes) {
        vhSetError(error, limits.fileTooLarge());
        return std::nullopt;
    }
    const std::optional<QString> text = decode(bytes, error);
    if (!text)
        return std::nullopt;
    return readText(*text, error, limits);
}

namespace {

// Whether a quoted field that is open at `from` is closed before the text ends:
// a lone quote closes it, a doubled one stands for a quote.
bool quoteCloses(QStringView text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] != u'"')
            continue;
        if (i + 1 < text.size() && text[i + 1] == u'"')
            ++i;
        else
            return true;
    }
    return false;
}

// The index where the line after the one holding `index` starts, or -1 when
// that line is the last.
qsizetype nextLineStart(QStringView text, qsizetype index)
{
    for (qsizetype i = index; i < text.size(); ++i) {
        if (text[i] == u'\n')
            return i + 1;
        if (text[i] == u'\r')
            return i + 1 < text.size() && text[i + 1] == u'\n' ? i + 2 : i + 1;
    }
    return -1;
}

} // namespace

std::optional<VHLastPassCsv::Reading> VHLastPassCsv::readText(QStringView text, VHError *error,
                                                              const VHImportLimits &limits)
{
    enum class State { FieldStart, Unquoted, Quoted, AfterQuote };

    Reading reading;
    QStringList record;
    QString field;
    State state = State::FieldStart;
    qsizetype line = 1;
    qsizetype quoteLine = 0;
    qsizetype quoteIndex = 0;   // where the open quoted field's quote is in the text
    qsizetype recordLine = 1;   // where the current record starts
    qsizetype recordLength = 0; // its characters so far
    bool recordHasText = false; // anything but the line end since the last record

    const auto endField = [&] {
        record.append(field);
        field.clear();
        state = State::FieldStart;
    };
    const auto startRecord = [&] {
        record.clear();
        field.clear();
        state = State::FieldStart;
        recordHasText = false;
        recordLine = line;
        recordLength = 0;
    };
    const auto endRecord = [&] {
        if (recordHasText) {
            endField();
            reading.records.append(record);
            reading.lines.append(recordLine);
            reading.endLines.append(line);
        }
        ++line;
        startRecord();
    };

    const qsizetype size = text.size();
    qsizetype i = 0;
    for (;;) {
        for (; i < size; ++i) {
            if (field.size() > limits.maxFieldLength || ++recordLength > limits.maxRecordLength) {
                // A quote that is never closed runs on to the end of the text:
                // that is the broken quote below, not a field or record this long.
                if (state == State::Quoted && !quoteCloses(text, i))
                    break;
                const QString where = tr("The record on line %1").arg(recordLine);
                vhSetError(error, field.size() > limits.maxFieldLength ? limits.fieldTooLong(where)
                                                                       : limits.recordTooLarge(where));
                return std::nullopt;
            }
            const QChar c = text[i];
            const bool lineEnd = c == u'\n' || c == u'\r';
            const bool crlf = c == u'\r' && i + 1 < size && text[i + 1] == u'\n';
            if (state == State::Quoted) {
                if (c == u'"') {
                    if (i + 1 < size && text[i + 1] == u'"') {
                        field.append(u'"');
                        ++i;
                    } else {
                        state = State::AfterQuote;
                    }
                } else if (lineEnd) {
                    field.append(u'\n');
                    ++line;
                    if (crlf)
                        ++i;
                } else {
                    field.append(c);
                }
                continue;
            }
            if (lineEnd) {
                endRecord();
                if (crlf)
                    ++i;
                continue;
            }
            recordHasText = true;
            if (c == u',') {
                endField();
            } else if (c == u'"' && state == State::FieldStart) {
                state = State::Quoted;
                quoteLine = line;
                quoteIndex = i;
            } else {
                // Whatever follows a closing quote up to the comma stays with the field.
                field.append(c);
                state = State::Unquoted;
            }
        }
        if (state != State::Quoted)
            break;

        // The quoted field is never closed: its record is left out, and the
        // reading goes on at the line after the quote's.
        if (reading.cutRecordLine == 0) {
            reading.cutRecordLine = recordLine;
            reading.cutQuoteLine = quoteLine;
        }
        const qsizetype next = nextLineStart(text, quoteIndex);
        if (next < 0)
            return reading;
        line = quoteLine + 1;
        if (reading.resumedLine == 0)
            reading.resumedLine = line;
        startRecord();
        i = next;
    }

    if (field.size() > limits.maxFieldLength) {
        vhSetError(error, limits.fieldTooLong(tr("The record on line %1").arg(recordLine)));
        return std::nullopt;
    }
    endRecord();
    return reading;
}
