/*
 * Draws and measures a chooser row as either a separator or an item, depending on what the model
 * answers for the separator role.
 */
#include "VHChooserCell.h"

#include "VHChooserListModel.h"

#include <QPainter>

VHChooserCell::VHChooserCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void VHChooserCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.data(VHChooserListModel::SeparatorRole).toBool()) {
        m_separator.drawBackground(*painter, option.rect, true);
        return;
    }
    m_itemCell.paint(painter, option, index);
}

QSize VHChooserCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int height = index.data(VHChooserListModel::SeparatorRole).toBool() ? SeparatorHeight : ItemRowHeight;
    // The row takes the width the view offers; 200 stands in while the view gives none.
    return {option.rect.width() > 0 ? option.rect.width() : 200, height};
}
