/*
 * Gives the sidebar's rows their texts, icons and flags, leaving other roles to VHRowListModel. It
 * also keeps one note, tied to a folder's uuid rather than its row, so the note follows the folder
 * when the order changes.
 */
#include "VHFolderListModel.h"

#include "VHNamedImage.h"
#include "VHSidebarDropPlanner.h"
#include "VHSidebarPresenter.h"

#include <utility>

VHFolderListModel::VHFolderListModel(QObject *parent)
    : VHRowListModel(parent)
{
}

QVariant VHFolderListModel::data(const QModelIndex &index, int role) const
{
    const VHItemRow *found = rowFor(index);
    if (!found)
        return {};
    const VHItemRow &row = *found;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return row.folderTitle();
    case Qt::EditRole:
        return row.title();
    case Qt::DecorationRole:
        return VHNamedImage::icon(row.imageName());
    case Qt::AccessibleDescriptionRole:
        return row.uuid() == m_notedUuid ? QVariant(m_note) : QVariant();
    default:
        return commonData(row, role);
    }
}

Qt::ItemFlags VHFolderListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = VHRowListModel::flags(index);
    const VHItemRow *row = rowFor(index);
    if (!row)
        return flags;
    if (VHSidebarPresenter::isRenamable(row->type()))
        flags |= Qt::ItemIsEditable;
    if (VHSidebarDropPlanner::canDrag(*row))
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

void VHFolderListModel::setNote(const QString &uuid, const QString &note)
{
    // Both members are set before any signal, so a view that reads back at once gets the new
    // state. Moving the note from A to B signals A, then B; a new text for A signals A once.
    const QString before = std::exchange(m_notedUuid, note.isEmpty() ? QString() : uuid);
    m_note = note;
    noteChanged(before);
    if (m_notedUuid != before)
        noteChanged(m_notedUuid);
}

void VHFolderListModel::noteChanged(const QString &uuid)
{
    // No uuid, or a folder that is not in the list, has no row to signal.
    const int row = uuid.isEmpty() ? -1 : rowOfUuid(uuid);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row), { Qt::AccessibleDescriptionRole });
}
