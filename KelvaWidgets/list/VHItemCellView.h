#pragma once

#include "VHItemRowView.h"

#include <QStyledItemDelegate>

// Draws a row of an item list: the icon, the title and under it the grey info
// line, over a pale selection. The texts keep their colours on a selected row.
// Reads Qt::DisplayRole (title), Qt::DecorationRole (icon) and InfoRole.
class VHItemCellView final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHItemCellView)

public:
    // The role of the info line in models drawn by this delegate.
    static constexpr int InfoRole = Qt::UserRole + 3;

    explicit VHItemCellView(QObject *parent = nullptr);

    VHItemRowView &rowView() { return m_rowView; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static QColor titleColor();
    static QColor infoColor();

private:
    VHItemRowView m_rowView;
};
