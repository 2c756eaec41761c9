/*
 * Turns the store's items into uuid-and-host rows and serves them to Qt views as a flat list.
 * rowsFromHostItems() filters, setRows() swaps in the result, and data() answers from that copy.
 */
#include "VHHostListModel.h"

QList<VHHostRow> VHHostListModel::rowsFromHostItems(const QList<VHHostItemPtr> &items)
{
    QList<VHHostRow> rows;
    for (const VHHostItemPtr &item : items) {
        if (item && item->type() == VHHostItemTypeBlacklisted)
            rows.append({item->uuid(), item->host()});
    }
    return rows;
}

void VHHostListModel::setRows(const QList<VHHostRow> &rows)
{
    // An unchanged list causes no reset, so views keep their selection and scroll position.
    if (rows == m_rows)
        return;
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int VHHostListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant VHHostListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const VHHostRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.host;
    case UuidRole:
        return row.uuid;
    default:
        return {};
    }
}
