#pragma once

#include <QStyledItemDelegate>

#include <functional>

// The sidebar's folder cells: drawn as a plain list cell (image and title), and
// the in-place editor of a folder's title. The editor is filled once, when it
// opens: a rebuild that changes the row meanwhile does not overwrite what the
// user is typing. Ending the edit goes to the owner by uuid.
class VHSidebarCellView final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHSidebarCellView)

public:
    explicit VHSidebarCellView(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

    // The uuid of the folder an editor edits.
    static QString editedUuid(const QWidget *editor);

Q_SIGNALS:
    // The title editor of `uuid` ended with `text` (Return, or the focus left it).
    void titleCommitted(const QString &uuid, const QString &text) const;
};
