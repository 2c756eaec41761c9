#include "VHFolderListModel.h"

#include "VHNamedImage.h"
#include "VHSidebarDropPlanner.h"
#include "VHSidebarPresenter.h"

VHFolderListModel::VHFolderListModel(QObject *parent)
    : VHRowListModel(parent)
{
}

QVariant VHFolderListModel::data(const QModelIndex &index, int role) const
{
    const VHItemRow *found = rowFor(index);
    if (!found)
        return {};
    const VHItemRow &row = *found;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return row.folderTitle();
    case Qt::EditRole:
        return row.title();
    case Qt::DecorationRole:
        return VHNamedImage::icon(row.imageName());
    default:
        return commonData(row, role);
    }
}

Qt::ItemFlags VHFolderListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = VHRowListModel::flags(index);
    const VHItemRow *row = rowFor(index);
    if (!row)
        return flags;
    if (VHSidebarPresenter::isRenamable(row->type()))
        flags |= Qt::ItemIsEditable;
    if (VHSidebarDropPlanner::canDrag(*row))
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}
