/*
 * Opens a title editor tagged with the folder's uuid, fills it from the model and, when the edit
 * is committed, emits that uuid with the text instead of writing to the model.
 */
#include "VHSidebarCellView.h"

#include "VHRowListModel.h"
#include "VHTitleEditor.h"

#include <QLineEdit>

VHSidebarCellView::VHSidebarCellView(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QWidget *VHSidebarCellView::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    return VHTitleEditor::create(parent, QStringLiteral("folderTitleEditor"), tr("Folder Title"),
                                 index.data(VHRowListModel::UuidRole).toString());
}

void VHSidebarCellView::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    VHTitleEditor::fillOnce(editor, index.data(Qt::EditRole).toString());
}

void VHSidebarCellView::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &) const
{
    // The index is ignored because rows can move while the editor is open; the uuid given at
    // creation still names the folder.
    if (qobject_cast<QLineEdit *>(editor))
        Q_EMIT titleCommitted(editedUuid(editor), VHTitleEditor::text(editor));
}

QString VHSidebarCellView::editedUuid(const QWidget *editor)
{
    return VHTitleEditor::key(editor);
}
