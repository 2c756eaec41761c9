#pragma once

#include "VHItemCellView.h"
#include "VHItemListModel.h"
#include "VHRowSelection.h"

#include <QCoreApplication>
#include <QListView>

// The item list as the window shows it, without the window: its model and
// selection, and a list view drawing the window's cells, shown.
struct BareItemList
{
    explicit BareItemList(int height)
        : selection(model)
    {
        view.resize(320, height);
        view.setModel(&model);
        view.setSelectionModel(selection.selectionModel());
        view.setUniformItemSizes(true);
        view.setItemDelegate(new VHItemCellView(&view));
        view.show();
        QCoreApplication::processEvents();
    }

    VHItemListModel model;
    VHRowSelection selection;
    QListView view;
};
