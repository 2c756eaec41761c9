/*
 * Opens an attachment name editor that is given the row's uuid along with its name for assistive
 * technology, and fills it with the model's edit text through fillOnce().
 */
#include "VHAttachmentNameDelegate.h"

#include "VHFileListModel.h"
#include "VHTitleEditor.h"

#include <QLineEdit>

QWidget *VHAttachmentNameDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    return VHTitleEditor::create(parent, QStringLiteral("attachmentNameEditor"), tr("Attachment Name"),
        index.data(VHFileListModel::UuidRole).toString());
}

void VHAttachmentNameDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    VHTitleEditor::fillOnce(editor, index.data(Qt::EditRole).toString());
}
