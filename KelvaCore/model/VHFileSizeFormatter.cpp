/*
 * Picks the largest decimal unit a byte count reaches and prints the quotient with a fixed number
 * of decimals; the two public methods differ only in the decimals used from megabytes up and in
 * accepting a missing value.
 */
#include "VHFileSizeFormatter.h"

#include <QCoreApplication>

namespace {

QString format(quint64 n, int largeDecimals)
{
    if (n == 0)
        return QCoreApplication::translate("VHFileSizeFormatter", "Zero KB");
    if (n == 1)
        return QCoreApplication::translate("VHFileSizeFormatter", "1 byte");
    if (n < 1000)
        return QCoreApplication::translate("VHFileSizeFormatter", "%1 bytes").arg(n);
    // Both operands become float before the division and the result is widened afterwards, so
    // 1,500,000 bytes give 1.5, shown as "1.5 MB" in lists and "1.50 MB" for progress.
    const auto scaled = [n](double unit) { return double(float(n) / float(unit)); };
    if (n < 1000000ULL)
        return QCoreApplication::translate("VHFileSizeFormatter", "%1 KB").arg(scaled(1e3), 0, 'f', 1);
    if (n < 1000000000ULL)
        return QCoreApplication::translate("VHFileSizeFormatter", "%1 MB").arg(scaled(1e6), 0, 'f', largeDecimals);
    if (n < 1000000000000ULL)
        return QCoreApplication::translate("VHFileSizeFormatter", "%1 GB").arg(scaled(1e9), 0, 'f', largeDecimals);
    return QCoreApplication::translate("VHFileSizeFormatter", "%1 TB").arg(scaled(1e12), 0, 'f', largeDecimals);
}

} // namespace

QString VHFileSizeFormatter::stringForObjectValue(std::optional<quint64> bytes)
{
    if (!bytes)
        return QStringLiteral("--");
    return format(*bytes, 1);
}

QString VHFileSizeFormatter::formatFileSize(quint64 bytes)
{
    return format(bytes, 2);
}
