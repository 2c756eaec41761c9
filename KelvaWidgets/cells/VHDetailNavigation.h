#pragma once

#include <QList>

// Where Tab, Return and Shift-Tab take the keyboard in the detail pane's edit
// mode: from value to value of the rows that can be typed in, then round to the
// title above the table. A pure function of the rows and the key; every move
// ends, because each step looks at a row further on and past the last row (or
// before the first) lies the title.
class VHDetailNavigation final
{
public:
    struct Row
    {
        bool hasKey = false; // rows without a key (none today) are passed over
        bool takesInput = false; // savable, and its value can take the keyboard
    };

    enum class Key { Tab, Return, Backtab };

    static constexpr int Title = -1; // the title field, outside the table

    // The row whose value the keyboard goes to, or Title. `fromRow` is Title
    // when the title field has the keyboard; `fromLabel` when a (custom) row's
    // label does: Tab from it goes to its own value first.
    static int next(const QList<Row> &rows, int fromRow, bool fromLabel, Key key);
};
