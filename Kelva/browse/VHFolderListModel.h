#pragma once

#include "VHRowListModel.h"

// The sidebar's folders, in sidebar order: a folder's title (Trash and Favorites
// show their fixed words) and image. Folders with titles of their own can be
// renamed in place (the edit role is the stored title) and dragged, the fixed
// rows neither.
class VHFolderListModel final : public VHRowListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHFolderListModel)

public:
    explicit VHFolderListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
};
