#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Byte counts as people read them, in decimal units ("1.5 MB" is 1,500,000
// bytes). The quotient is taken in single precision, as the stored sizes were
// always shown, so a count just under a unit boundary stays in the smaller unit
// ("1000.0 KB" for 999,999 bytes).
class VHFileSizeFormatter final
{
public:
    VHFileSizeFormatter() = delete;

    // For lists: one decimal in every unit; no value reads "--".
    static QString stringForObjectValue(std::optional<quint64> bytes);
    // For the transfer progress: two decimals from megabytes up.
    static QString formatFileSize(quint64 bytes);
};
