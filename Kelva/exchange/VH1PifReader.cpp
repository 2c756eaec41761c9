#include "VH1PifReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

bool isBlank(QByteArrayView text)
{
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

} // namespace

QString VH1PifReader::resolvedPath(const QString &path)
{
    if (QFileInfo(path).isDir())
        return QDir(path).filePath(u"data.1pif"_s);
    return path;
}

std::optional<QByteArray> VH1PifReader::readFile(const QString &path, VHError *error)
{
    const QString filePath = resolvedPath(path);
    if (QFileInfo(filePath).suffix().compare(u"1pif"_s, Qt::CaseInsensitive) != 0) {
        vhSetError(error, VHError::posix(EINVAL, tr("Not a 1Password interchange file")));
        return std::nullopt;
    }
    QFile file(filePath);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        vhSetError(error, VHError::posix(errno ? errno : EIO, tr("Read error")));
        return std::nullopt;
    }
    errno = 0;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        vhSetError(error, VHError::posix(errno ? errno : EIO, tr("Read error")));
        return std::nullopt;
    }
    return bytes;
}

bool VH1PifReader::isSeparatorLine(QByteArrayView line)
{
    if (line.endsWith('\r'))
        line.chop(1);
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

VH1PifReader::Records VH1PifReader::parse(QByteArrayView text)
{
    Records result;
    const QList<QByteArrayView> texts = splitRecords(text);
    result.records.reserve(texts.size());
    for (QByteArrayView recordText : texts) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(recordText.toByteArray(), &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            ++result.skipped;
            continue;
        }
        result.records.append(document.object());
    }
    return result;
}
