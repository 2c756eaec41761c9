#pragma once

class QAbstractItemView;
class QModelIndex;

// Tells assistive technology which cell of a list, table or tree has the
// focus. A screen reader speaks what it is told has the focus: only the view
// that has the keyboard may say so, and it names the cell, not just itself.
class VHAccessibleFocus final
{
public:
    VHAccessibleFocus() = delete;

    // Reports the cell of `index` as focused, while `view` has the keyboard.
    static void report(QAbstractItemView &view, const QModelIndex &index);
    // Reports the view's current cell once the keyboard has come in. Qt reports
    // the view itself after its focus-in handler has run; sent from there, the
    // cell would be named and then taken back by the view.
    static void reportCurrentOnFocusIn(QAbstractItemView &view);
};
