#include "VHTreeView.h"

#include "VHAccessibleFocus.h"
#include "VHSelectInPlace.h"

VHTreeView::VHTreeView(QWidget *parent)
    : QTreeView(parent)
{
}

void VHTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (hasFocus()) {
        QTreeView::currentChanged(current, previous);
        return;
    }
    // QTreeView would report the row as focused; besides, it repaints the
    // rows that gain and lose the focus frame.
    QAbstractItemView::currentChanged(current, previous);
    if (allColumnsShowFocus())
        viewport()->update();
}

void VHTreeView::focusInEvent(QFocusEvent *event)
{
    QTreeView::focusInEvent(event);
    VHAccessibleFocus::reportCurrentOnFocusIn(*this);
}

void VHTreeView::keyPressEvent(QKeyEvent *event)
{
    VHSelectInPlace inPlace(*this, *event);
    QTreeView::keyPressEvent(event);
    inPlace.finish();
}
