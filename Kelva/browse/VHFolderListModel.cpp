#include "VHFolderListModel.h"

#include "VHNamedImage.h"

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
    case Qt::DecorationRole:
        return VHNamedImage::icon(row.imageName());
    default:
        return commonData(row, role);
    }
}
