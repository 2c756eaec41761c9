#include "VHDetailNavigation.h"

#include <algorithm>

int VHDetailNavigation::next(const QList<Row> &rows, int fromRow, bool fromLabel, Key key)
{
    const int count = int(rows.size());
    if (key == Key::Backtab) {
        // From the title, the last row is the first candidate.
        const int start = fromRow == Title ? count : std::min(fromRow, count);
        for (int candidate = start - 1; candidate >= 0; --candidate) {
            if (rows.at(candidate).hasKey && rows.at(candidate).takesInput)
                return candidate;
        }
        return Title;
    }
    // Tab and Return: from a label, its own row's value comes first.
    const int start = fromRow == Title ? -1 : (fromLabel ? fromRow - 1 : fromRow);
    for (int candidate = std::max(start + 1, 0); candidate < count; ++candidate) {
        if (rows.at(candidate).hasKey && rows.at(candidate).takesInput)
            return candidate;
    }
    return Title;
}
