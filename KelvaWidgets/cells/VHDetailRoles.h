#pragma once

#include <Qt>

// The data roles through which a detail-table model hands its rows to the
// detail cells. Display and edit roles carry the value as text; these say how to
// draw and edit it.
namespace VHDetailRoles {
enum Role : int {
    RowType = Qt::UserRole + 1, // qint64 row-type code
    Key, // QString
    GroupHeader, // bool: a header row spanning both columns
    Concealed, // bool: the value draws as dots
    Options, // QStringList: stored choices of a pop-up row
    OptionLabels, // QStringList: their texts
    RawValue, // QVariant: the value as stored (date rows: seconds since 2001)
    Multiline, // bool: the value is edited as several lines
    Userdefined, // bool: a custom row, whose label is editable too
    StrengthColor, // QColor: the strength dot beside a password row's label (invalid: no dot)
};
} // namespace VHDetailRoles
