/*
 * Builds sorted rows from the folder names of dated backups and serves them to a list view. The
 * static builder touches no model state, so a work thread can run it; its result then goes to
 * setRows on the view's thread, which replaces the whole list at once.
 */
#include "VHBackupListModel.h"

#include "VHBackups.h"
#include "VHDateStyle.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>

QList<VHBackupRow> VHBackupListModel::rowsFromPaths(const QStringList &paths)
{
    const QLocale locale;
    QList<VHBackupRow> rows;
    for (const QString &path : paths) {
        const QDateTime date = VHBackups::dateOfBackup(QFileInfo(path).fileName());
        if (!date.isValid())
            continue;
        rows.append({VHDateStyle::dateTime(date, VHDateStyle::Length::Medium, locale), path, date});
    }
    // Two backups in one second cannot exist; the path only keeps the order fixed.
    std::sort(rows.begin(), rows.end(), [](const VHBackupRow &a, const VHBackupRow &b) {
        return a.date != b.date ? a.date > b.date : a.path < b.path;
    });
    return rows;
}

void VHBackupListModel::setRows(const QList<VHBackupRow> &rows)
{
    // An equal list causes no reset, so a refresh that finds nothing new leaves the view's
    // selection and scroll position alone.
    if (rows == m_rows)
        return;
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int VHBackupListModel::rowCount(const QModelIndex &parent) const
{
    // A list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant VHBackupListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const VHBackupRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.title;
    case PathRole:
        return row.path;
    case DateRole:
        return row.date;
    default:
        return {};
    }
}
