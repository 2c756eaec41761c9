#pragma once

#include "VHItemRow.h"
#include "VHRowChanges.h"

#include <QAbstractListModel>

// A list model over immutable rows that takes each refill as the changes from the
// rows it holds to the new ones, matched by uuid (VHRowChanges): rows that went
// are removed, rows that came are inserted, rows that changed place are moved
// and rows whose values changed are reported changed. A view's selection, its
// current row, an open editor and the scroll position therefore stay on their
// rows across a refill. Only when the uuids are not unique (records without
// one) does a refill reset the model.
//
// The model is the GUI thread's. The changes can be worked out on a worker from
// a copy of rows() and applied here; each change of the rows counts a version,
// so changes worked out from rows the model no longer holds are worked out again.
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
    using Change = VHRowChanges::Kind;

    explicit VHRowListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Every row can be selected and none has children.
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const VHItemRows &rows() const { return m_rows; }
    bool rowsUnique() const { return m_unique; }
    quint64 version() const { return m_version; }
    const VHItemRow &rowAt(int row) const { return m_rows.at(row); }
    // The first row of `uuid`, -1 when none.
    int rowOfUuid(const QString &uuid) const;
    // The row `index` names in this model, or null for an index of another model,
    // a child index or a row that is gone.
    const VHItemRow *rowFor(const QModelIndex &index) const;

    // Takes `rows` (sorted, as shown) as the new content.
    void setRows(const VHItemRows &rows);
    // Applies changes worked out from the rows of version `base`.
    void apply(const VHRowChanges &changes, quint64 base);
    // Puts `row` in place of the row at `index`, the same item with other
    // values, and reports that row changed: one row of a long list, without
    // copying and comparing the list. Answers false, changing nothing, while
    // the rows are shared (a refill's worker holds them), where replacing one
    // would copy them all first.
    bool replaceRow(int index, const VHItemRow &row);
    // Takes the row at `index` out, as replaceRow() puts one in: without
    // copying and comparing the list, and not while the rows are shared.
    bool dropRow(int index);
    // The changes apply() makes of `given`: `given` itself when it was worked out
    // from the rows the model holds (version `base`), else the same new rows
    // worked out again from them, into `storage`.
    const VHRowChanges &changesToApply(const VHRowChanges &given, quint64 base, VHRowChanges &storage) const;
    Change lastChange() const { return m_lastChange; }
    bool lastChangeAnimatable() const { return m_lastChange == Change::Growth || m_lastChange == Change::Shrinkage; }

protected:
    // The roles both lists answer the same way; subclasses start from it.
    QVariant commonData(const VHItemRow &row, int role) const;

private:
    void relayOut(const std::vector<int> &layout);
    void applyInOneStep(const VHRowChanges &changes);

    VHItemRows m_rows;
    bool m_unique = true; // whether the uuids of m_rows are unique
    quint64 m_version = 0;
    Change m_lastChange = Change::None;
};
