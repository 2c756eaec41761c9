#pragma once

#include <QPersistentModelIndex>

class QAbstractItemView;
class QKeyEvent;

// A key that moves the keyboard's row (the arrows, Home, End, Page Up, Page
// Down) but leaves it where it is, on a row nothing selected, selects that
// row. A list the keyboard comes into focuses its current row without
// selecting it, and Home there, or Down in a list of one row, did nothing
// visible. A screen reader is told that the row was selected: it names a row
// that keeps the focus only once, so the selection came in silence.
//
//     VHSelectInPlace inPlace(*this, *event); // before the view handles the key
//     QListView::keyPressEvent(event);
//     inPlace.finish();
class VHSelectInPlace final
{
public:
    VHSelectInPlace(QAbstractItemView &view, const QKeyEvent &event);
    VHSelectInPlace(const VHSelectInPlace &) = delete;
    VHSelectInPlace &operator=(const VHSelectInPlace &) = delete;

    // Selects the row if the key left it where it was.
    void finish();

private:
    QAbstractItemView &m_view;
    QPersistentModelIndex m_row; // invalid when the key is not one of these
};
