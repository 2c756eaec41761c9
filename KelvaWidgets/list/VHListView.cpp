#include "VHListView.h"

#include "VHAccessibleFocus.h"
#include "VHSelectInPlace.h"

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

void VHListView::keyPressEvent(QKeyEvent *event)
{
    VHSelectInPlace inPlace(*this, *event);
    QListView::keyPressEvent(event);
    inPlace.finish();
}
