#pragma once

#include <QAbstractTableModel>
#include <QHash>

#include <functional>

class VHFilePresenter;

// The attachments of the shown item as the list and the picture browser show
// them: the presenter's rows in display order. Column 0 is the name (editable:
// renaming in place), then size, date created and date modified. A thumbnail
// that arrives changes its one cell.
class VHFileListModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHFileListModel)

public:
    enum Column { NameColumn, SizeColumn, CreatedColumn, ModifiedColumn, ColumnCount };
    enum Role { UuidRole = Qt::UserRole + 1, ThumbnailRole, FileNameRole, ThumbnailStateRole };
    enum ThumbnailState { ThumbnailMissing, ThumbnailReady, ThumbnailFailed };

    explicit VHFileListModel(VHFilePresenter &presenter, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    // Makes the data of a drag of these attachments (display order).
    void setDragDataFactory(std::function<QMimeData *(const QStringList &uuids)> factory)
    {
        m_dragData = std::move(factory);
    }

    // Rows as the views know them: until the reset that follows a change of
    // the presenter's rows, the order before it (what a selection refers to).
    QString uuidAt(int row) const;
    int rowOf(const QString &uuid) const { return m_rowOf.value(uuid, -1); }

private:
    void reset();
    void thumbnailChanged(const QString &uuid);

    VHFilePresenter &m_presenter;
    QHash<QString, int> m_rowOf;
    QStringList m_uuids;
    std::function<QMimeData *(const QStringList &)> m_dragData;
};
