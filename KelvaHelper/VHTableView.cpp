/*
 * Picks the base class handler by keyboard focus, so the view still updates itself when no
 * accessibility event is to be sent.
 */
#include "VHTableView.h"

VHTableView::VHTableView(QWidget *parent)
    : QListView(parent)
{
}

void VHTableView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // QListView's own adds only the accessibility event.
    if (hasFocus())
        QListView::currentChanged(current, previous);
    else
        QAbstractItemView::currentChanged(current, previous);
}

void VHTableView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    // Without focus the base call is still needed: it repaints the rows whose selection changed.
    if (hasFocus())
        QListView::selectionChanged(selected, deselected);
    else
        QAbstractItemView::selectionChanged(selected, deselected);
}
