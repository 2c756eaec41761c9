#pragma once

#include "VHBackupRow.h"

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

// The backups of the Backups pane, newest first.
class VHBackupListModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHBackupListModel)

public:
    enum Role { PathRole = Qt::UserRole + 1, DateRole };

    using QAbstractListModel::QAbstractListModel;

    // The rows for the entries of a backups folder: each named after its date
    // ("MM-dd-yy-HH-mm-ss", the year in this century), others left out; newest
    // first. Runs on any thread.
    static QList<VHBackupRow> rowsFromPaths(const QStringList &paths);

    void setRows(const QList<VHBackupRow> &rows);
    const QList<VHBackupRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<VHBackupRow> m_rows;
};
