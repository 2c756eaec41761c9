#pragma once

#include "VHItemRow.h"

#include <QAbstractListModel>
#include <QHash>

// A list model over immutable rows that takes each refill as the changes from the
// rows it holds to the new ones, matched by uuid: rows that went are removed,
// rows that came are inserted, rows that changed place are moved and rows whose
// values changed are reported changed. A view's selection, its current row, an
// open editor and the scroll position therefore stay on their rows across a
// refill. Only when the uuids are not unique (records without one) does a refill
// reset the model.
//
// The model is the GUI thread's; the rows come sorted from their builder.
class VHRowListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHRowListModel)

public:
    enum Role {
        UuidRole = Qt::UserRole + 1,
        TypeRole,
        InfoRole,
        ImageNameRole,
        RowRole, // the whole VHItemRow
    };

    // How the last refill changed the rows. Only a pure growth or shrinkage may be
    // animated by a view; anything else is applied at once.
    enum class Change { None, Growth, Shrinkage, Rearranged, Reset };

    explicit VHRowListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QHash<int, QByteArray> roleNames() const override;

    const VHItemRows &rows() const { return m_rows; }
    const VHItemRow &rowAt(int row) const { return m_rows.at(row); }
    // The first row of `uuid`, -1 when none.
    int rowOfUuid(const QString &uuid) const;

    // Takes `rows` (sorted, as shown) as the new content; see above.
    void setRows(const VHItemRows &rows);
    Change lastChange() const { return m_lastChange; }
    bool lastChangeAnimatable() const { return m_lastChange == Change::Growth || m_lastChange == Change::Shrinkage; }

    // Above this many rows out of place a refill re-lays the rows in one step
    // (layoutChanged, which keeps persistent indexes) instead of one move each.
    static constexpr int MoveLimit = 32;

protected:
    // The roles both lists answer the same way; subclasses start from it.
    QVariant commonData(const VHItemRow &row, int role) const;

private:
    void resetTo(const VHItemRows &rows);
    bool removeGone(const QHash<QString, int> &newIndex);
    bool reorderKept(const QHash<QString, int> &newIndex);
    bool insertCome(const VHItemRows &rows);
    bool updateChanged(const VHItemRows &rows);
    static bool indexUnique(const VHItemRows &rows, QHash<QString, int> *index);

    VHItemRows m_rows;
    bool m_unique = true; // whether the uuids of m_rows are unique
    Change m_lastChange = Change::None;
};
