#include "VHSidebarCellView.h"

#include "VHRowListModel.h"

#include <QLineEdit>

namespace {

const char *const uuidProperty = "vhFolderUuid";
const char *const filledProperty = "vhFilled";

} // namespace

VHSidebarCellView::VHSidebarCellView(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QWidget *VHSidebarCellView::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("folderTitleEditor"));
    editor->setAccessibleName(tr("Folder Title"));
    editor->setProperty(uuidProperty, index.data(VHRowListModel::UuidRole));
    return editor;
}

void VHSidebarCellView::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *field = qobject_cast<QLineEdit *>(editor);
    if (!field || field->property(filledProperty).toBool())
        return;
    field->setProperty(filledProperty, true);
    field->setText(index.data(Qt::EditRole).toString());
    field->selectAll();
}

void VHSidebarCellView::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &) const
{
    if (auto *field = qobject_cast<QLineEdit *>(editor))
        Q_EMIT titleCommitted(editedUuid(editor), field->text());
}

QString VHSidebarCellView::editedUuid(const QWidget *editor)
{
    return editor ? editor->property(uuidProperty).toString() : QString();
}
