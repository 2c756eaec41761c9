#include "VHListView.h"

#include "VHAccessibleFocus.h"

VHListView::VHListView(QWidget *parent)
    : QListView(parent)
{
}

void VHListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // QListView reports the new row as focused whether or not the list has
    // the keyboard, and counts its cells by row alone.
    VHAccessibleFocus::report(*this, current);
    QAbstractItemView::currentChanged(current, previous);
}

void VHListView::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    VHAccessibleFocus::reportCurrentOnFocusIn(*this);
}
