#pragma once

#include <QString>

// One never-save host as the Extensions pane lists it: a value, so that the
// store's update thread may replace its records at any time. Deletion goes by
// the uuid.
struct VHHostRow
{
    QString uuid;
    QString host;

    bool operator==(const VHHostRow &) const = default;
};
