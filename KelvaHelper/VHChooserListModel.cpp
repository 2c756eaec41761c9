/*
 * Keeps the chooser's rows and answers the list view's questions about them. setRows() swaps the
 * whole list inside a model reset, while site icons lie in a separate hash by uuid and so survive
 * it. The navigation and counting methods rest on isChoosable(), which is also what decides the
 * item flags.
 */
#include "VHChooserListModel.h"

#include "VHItemCellView.h"
#include "VHNamedImage.h"

#include <QPixmap>

#include <algorithm>

VHChooserListModel::VHChooserListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void VHChooserListModel::setRows(QList<VHChooserRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

const VHChooserRow *VHChooserListModel::rowAt(int row) const
{
    // The pointer holds until the next setRows().
    return row >= 0 && row < m_rows.size() ? &m_rows.at(row) : nullptr;
}

bool VHChooserListModel::isChoosable(int row) const
{
    const VHChooserRow *entry = rowAt(row);
    return entry && !entry->isSeparator();
}

int VHChooserListModel::nextChoosable(int row, int step) const
{
    // With a login at 0, a separator at 1 and a login at 2, starting at 1 gives 2 for step +1 and
    // 0 for step -1. A step of 0 would never end on a separator.
    for (int r = row; r >= 0 && r < m_rows.size(); r += step) {
        if (isChoosable(r))
            return r;
    }
    return -1;
}

int VHChooserListModel::choosableCount() const
{
    return int(std::count_if(
        m_rows.cbegin(), m_rows.cend(), [](const VHChooserRow &row) { return !row.isSeparator(); }));
}

int VHChooserListModel::choosablePosition(int row) const
{
    // With a separator at row 1, row 2 is in place 2.
    int position = 0;
    for (int r = 0; r <= row && r < m_rows.size(); ++r)
        position += isChoosable(r) ? 1 : 0;
    return position;
}

void VHChooserListModel::setSiteIcon(const QString &uuid, const QImage &image)
{
    // A null image stores nothing, so the type's image stays and hasSiteIcon() remains false.
    if (image.isNull())
        return;
    m_siteIcons.insert(uuid, QIcon(QPixmap::fromImage(image)));
    for (int r = 0; r < m_rows.size(); ++r) {
        if (m_rows.at(r).uuid == uuid)
            Q_EMIT dataChanged(index(r), index(r), {Qt::DecorationRole});
    }
}

int VHChooserListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant VHChooserListModel::data(const QModelIndex &index, int role) const
{
    const VHChooserRow *row = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!row)
        return {};
    switch (role) {
    case SeparatorRole:
        return row->isSeparator();
    case UuidRole:
        return row->uuid;
    }
    // A separator answers the two roles above and no others.
    if (row->isSeparator())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return row->title;
    case VHItemCellView::InfoRole:
        return row->info;
    case Qt::DecorationRole: {
        const auto icon = m_siteIcons.constFind(row->uuid);
        return icon != m_siteIcons.constEnd() ? *icon : VHNamedImage::icon(row->imageName);
    }
    case Qt::AccessibleTextRole:
        return row->info.isEmpty() ? row->title : row->title + QStringLiteral(", ") + row->info;
    default:
        return {};
    }
}

Qt::ItemFlags VHChooserListModel::flags(const QModelIndex &index) const
{
    // An invalid index has row -1, which is not choosable.
    if (!isChoosable(index.row()))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
