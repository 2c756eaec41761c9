#pragma once

#include <QStyledItemDelegate>

// Edits an attachment's name in place, in the list of files and in an album:
// the editor is named for assistive technology, and is filled once, so a
// refill while the user types keeps what was typed.
class VHAttachmentNameDelegate : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHAttachmentNameDelegate)

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(
        QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
};
