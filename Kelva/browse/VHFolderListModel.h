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

    // A word on one folder for assistive technology, as its row's description
    // ("Moved up"); an empty note or another folder's takes it away.
    void setNote(const QString &uuid, const QString &note);

private:
    void noteChanged(const QString &uuid);

    QString m_notedUuid;
    QString m_note;
};
