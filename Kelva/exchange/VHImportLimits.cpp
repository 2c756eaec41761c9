/*
 * Reads import files under a size ceiling and words the errors for data beyond a limit. readFile()
 * tests the size before and after reading, and gives either the complete bytes or an error. The
 * record and field limits are only worded here; testing them is left to the code that splits the
 * text.
 */
#include "VHImportLimits.h"

#include <QFile>

#include <cerrno>

QString VHImportLimits::errorDomain()
{
    return QStringLiteral("VHImport");
}

QString VHImportLimits::sizeText(qint64 bytes)
{
    // Takes the largest unit that divides evenly, so no figure is rounded: 134217728 gives 128 MB,
    // 1572864 gives 1536 KB, and 1536 stays in bytes.
    if (bytes >= (1ll << 20) && bytes % (1ll << 20) == 0)
        return tr("%1 MB").arg(bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return tr("%1 KB").arg(bytes >> 10);
    return tr("%1 bytes").arg(bytes);
}

VHError VHImportLimits::fileTooLarge() const
{
    return {errorDomain(), FileTooLarge,
            tr("The file is larger than %1, more than any export holds; it was not imported.")
                .arg(sizeText(maxFileBytes))};
}

VHError VHImportLimits::recordTooLarge(const QString &where) const
{
    return {errorDomain(), RecordTooLarge,
            tr("%1 is larger than %2, more than any real entry; the file was not imported.")
                .arg(where, sizeText(maxRecordLength))};
}

VHError VHImportLimits::fieldTooLong(const QString &where) const
{
    return {errorDomain(), FieldTooLong,
            tr("%1 holds a field longer than %2 characters; the file was not imported.")
                .arg(where)
                .arg(maxFieldLength)};
}

std::optional<QByteArray> VHImportLimits::readFile(const QString &path, VHError *error) const
{
    QFile file(path);
    // Cleared so that an older errno is not reported; EIO stands in when the failure sets none.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        vhSetError(error, VHError::posix(errno ? errno : EIO, tr("Read error")));
        return std::nullopt;
    }
    if (file.size() > maxFileBytes) {
        vhSetError(error, fileTooLarge());
        return std::nullopt;
    }
    // Read one byte past the limit: a file that grows meanwhile (or a device
    // that reports no size) is caught all the same.
    errno = 0;
    QByteArray bytes = file.read(maxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        vhSetError(error, VHError::posix(errno ? errno : EIO, tr("Read error")));
        return std::nullopt;
    }
    if (bytes.size() > maxFileBytes) {
        vhSetError(error, fileTooLarge());
        return std::nullopt;
    }
    return bytes;
}
