#include "VHRowSelection.h"

#include "VHRowListModel.h"

#include <algorithm>

VHRowSelection::VHRowSelection(VHRowListModel &model, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_selection(&model)
{
    connect(&m_selection, &QItemSelectionModel::selectionChanged, this, &VHRowSelection::followSelection);
}

int VHRowSelection::selectedRow() const
{
    const QModelIndexList rows = m_selection.selectedRows();
    if (rows.isEmpty())
        return -1;
    int first = rows.first().row();
    for (const QModelIndex &index : rows)
        first = std::min(first, index.row());
    return first;
}

QList<int> VHRowSelection::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_selection.selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void VHRowSelection::selectRow(int row)
{
    if (row < 0 || row >= m_model.rowCount()) {
        m_selection.clear();
        return;
    }
    const QModelIndex index = m_model.index(row);
    m_selection.setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void VHRowSelection::selectUuid(const QString &uuid, bool waitForRows)
{
    const int row = uuid.isEmpty() ? -1 : m_model.rowOfUuid(uuid);
    if (row >= 0) {
        m_pending.clear();
        selectRow(row);
        return;
    }
    if (waitForRows && !uuid.isEmpty()) {
        m_pending = uuid;
        m_pendingEpoch = m_epoch;
    }
}

void VHRowSelection::clear()
{
    m_pending.clear();
    m_selection.clear();
}

void VHRowSelection::setRows(const VHItemRows &rows, quint64 contentEpoch)
{
    apply(VHRowChanges::compute(m_model.rows(), m_model.rowsUnique(), rows), m_model.version(), contentEpoch);
}

void VHRowSelection::apply(const VHRowChanges &changes, quint64 base, quint64 contentEpoch)
{
    // Selection signals of the model's own changes are not the user's: the
    // selection is settled below and announced once.
    m_applying = true;
    const QString selected = m_announced;
    const int oldRow = selectedRow();
    // Other content (another folder) keeps the selected uuid when it holds it, but
    // a neighbour stands in only for a row that went from the same content.
    const bool sameContent = contentEpoch == m_shownEpoch;
    m_shownEpoch = contentEpoch;
    VHRowChanges storage;
    const VHRowChanges &applied = m_model.changesToApply(changes, base, storage);
    // A selected row that goes hands the selection to the row after the rows
    // that go with it, else to the one before them.
    int removedSelectedRow = -1;
    QPersistentModelIndex neighbour;
    for (const VHRowChanges::Range &range : applied.removals()) {
        if (oldRow < range.first || oldRow >= range.first + range.count)
            continue;
        removedSelectedRow = range.first;
        if (range.first + range.count < m_model.rowCount())
            neighbour = QPersistentModelIndex(m_model.index(range.first + range.count));
        else if (range.first > 0)
            neighbour = QPersistentModelIndex(m_model.index(range.first - 1));
        break;
    }
    m_model.apply(applied, m_model.version());

    const int pendingRow = m_pending.isEmpty() ? -1 : m_model.rowOfUuid(m_pending);
    if (pendingRow >= 0) {
        m_pending.clear();
        selectRow(pendingRow);
    } else {
        if (!m_pending.isEmpty() && contentEpoch > m_pendingEpoch)
            m_pending.clear();
        if (!selected.isEmpty() && selectedRow() < 0) {
            if (const int row = m_model.rowOfUuid(selected); row >= 0)
                selectRow(row); // a reset: the row is there under another index
            else if (!sameContent)
                selectRow(-1);
            else if (neighbour.isValid())
                selectRow(neighbour.row());
            else if (removedSelectedRow >= 0 || oldRow >= 0) // a reset dropped it
                selectRow(std::min(removedSelectedRow >= 0 ? removedSelectedRow : oldRow, m_model.rowCount() - 1));
        } else if (const int row = selectedRow(); row >= 0 && m_selection.currentIndex().row() != row) {
            m_selection.setCurrentIndex(m_model.index(row), QItemSelectionModel::NoUpdate);
        }
    }
    m_applying = false;
    announce();
}

bool VHRowSelection::dropRow(int row)
{
    m_applying = true;
    const bool selected = selectedRow() == row;
    if (!m_model.dropRow(row)) {
        m_applying = false;
        return false;
    }
    // The selected row hands the selection to the row after it, else to the
    // one before.
    if (selected)
        selectRow(std::min(row, m_model.rowCount() - 1));
    m_applying = false;
    announce();
    return true;
}

void VHRowSelection::followSelection()
{
    if (m_applying)
        return;
    // One row at most, and the current row goes where the selection went: an
    // assistive technology selects without moving it.
    const QModelIndexList rows = m_selection.selectedRows();
    if (m_multiple) {
        // The current row stays where the keyboard or mouse put it, unless it lies
        // outside the selection (an assistive technology selected elsewhere).
        if (!rows.isEmpty() && !m_selection.isSelected(m_selection.currentIndex()))
            m_selection.setCurrentIndex(m_model.index(selectedRow()), QItemSelectionModel::NoUpdate);
        m_pending.clear();
        announce();
        return;
    }
    if (!rows.isEmpty() && m_selection.currentIndex() != rows.first())
        m_selection.setCurrentIndex(rows.first(), QItemSelectionModel::NoUpdate);
    if (rows.size() > 1) {
        m_selection.select(rows.first(), QItemSelectionModel::ClearAndSelect);
        return;
    }
    m_pending.clear();
    announce();
}

void VHRowSelection::announce()
{
    const int row = selectedRow();
    const QString uuid = row >= 0 ? m_model.rowAt(row).uuid() : QString();
    if (uuid == m_announced)
        return;
    m_announced = uuid;
    Q_EMIT selectionChanged(uuid);
}
