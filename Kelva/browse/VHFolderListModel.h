#pragma once

#include "VHRowListModel.h"

// The sidebar's folders, in sidebar order: a folder's title (Trash and Favorites
// show their fixed words) and image.
class VHFolderListModel final : public VHRowListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHFolderListModel)

public:
    explicit VHFolderListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
