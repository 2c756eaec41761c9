#include "VHFolderListModel.h"

#include "VHNamedImage.h"

VHFolderListModel::VHFolderListModel(QObject *parent)
    : VHRowListModel(parent)
{
}

QVariant VHFolderListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this || index.parent().isValid() || index.row() >= rowCount())
        return {};
    const VHItemRow &row = rowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return row.folderTitle();
    case Qt::DecorationRole:
        return VHNamedImage::icon(row.imageName());
    default:
        return commonData(row, role);
    }
}

Qt::ItemFlags VHFolderListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this || index.parent().isValid() || index.row() >= rowCount())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}
