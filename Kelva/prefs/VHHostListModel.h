#pragma once

#include "VHHostItem.h"
#include "VHHostRow.h"

#include <QAbstractListModel>
#include <QList>

// The hosts on which no login is to be saved, in the store's order.
class VHHostListModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHHostListModel)

public:
    enum Role { UuidRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    // The never-save records among `items` (saved logins are not listed). Runs
    // on any thread.
    static QList<VHHostRow> rowsFromHostItems(const QList<VHHostItemPtr> &items);

    void setRows(const QList<VHHostRow> &rows);
    const QList<VHHostRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<VHHostRow> m_rows;
};
