#pragma once

#include "VHItemCellView.h"

#include <QStyledItemDelegate>

// A row of the login chooser: an item cell (icon, title, info line) 50 pixels
// high, or the separator drawn as a thin light-grey line one pixel high.
class VHChooserCell final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHChooserCell)

public:
    static constexpr int ItemRowHeight = 50;
    static constexpr int SeparatorHeight = 1;

    explicit VHChooserCell(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    VHItemCellView m_itemCell;
    VHItemRowView m_separator;
};
