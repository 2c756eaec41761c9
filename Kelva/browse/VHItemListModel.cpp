#include "VHItemListModel.h"

#include "VHNamedImage.h"

VHItemListModel::VHItemListModel(QObject *parent)
    : VHRowListModel(parent)
{
}

QVariant VHItemListModel::data(const QModelIndex &index, int role) const
{
    const VHItemRow *found = rowFor(index);
    if (!found)
        return {};
    const VHItemRow &row = *found;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.title();
    case Qt::AccessibleDescriptionRole:
        return row.info();
    case Qt::ToolTipRole:
        return row.info().isEmpty() ? row.title() : row.title() + QLatin1Char('\n') + row.info();
    case Qt::DecorationRole:
        return VHNamedImage::icon(row.imageName());
    default:
        return commonData(row, role);
    }
}
