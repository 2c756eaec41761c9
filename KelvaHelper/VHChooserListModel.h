#pragma once

#include "VHChooserRow.h"

#include <QAbstractListModel>
#include <QHash>
#include <QIcon>
#include <QList>

// The rows of the login chooser for its list view. Separator rows can be neither
// selected nor chosen. GUI thread.
class VHChooserListModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHChooserListModel)

public:
    enum Role {
        SeparatorRole = Qt::UserRole + 40,
        UuidRole,
    };

    explicit VHChooserListModel(QObject *parent = nullptr);

    void setRows(QList<VHChooserRow> rows);
    const QList<VHChooserRow> &rows() const { return m_rows; }
    const VHChooserRow *rowAt(int row) const;
    bool isChoosable(int row) const;
    // The next choosable row from `row` in `step` direction (+1/-1), or -1.
    int nextChoosable(int row, int step) const;
    // The rows that can be chosen (all but the separator), and the place of
    // `row` among them, from 1.
    int choosableCount() const;
    int choosablePosition(int row) const;

    // A site's own icon, in place of the type's image, for every row of `uuid`.
    void setSiteIcon(const QString &uuid, const QImage &image);
    bool hasSiteIcon(const QString &uuid) const { return m_siteIcons.contains(uuid); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<VHChooserRow> m_rows;
    QHash<QString, QIcon> m_siteIcons;
};
