#pragma once

#include "VHRowListModel.h"

// The item list's rows, in list order: an item's title, info line and image.
class VHItemListModel final : public VHRowListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHItemListModel)

public:
    explicit VHItemListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
