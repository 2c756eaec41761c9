#include "VHRowListModel.h"

#include <algorithm>

VHRowListModel::VHRowListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int VHRowListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> VHRowListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(UuidRole, "uuid");
    names.insert(TypeRole, "type");
    names.insert(InfoRole, "info");
    names.insert(ImageNameRole, "imageName");
    return names;
}

Qt::ItemFlags VHRowListModel::flags(const QModelIndex &index) const
{
    if (!rowFor(index))
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

const VHItemRow *VHRowListModel::rowFor(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this || index.parent().isValid() || index.row() >= rowCount())
        return nullptr;
    return &m_rows.at(index.row());
}

QVariant VHRowListModel::commonData(const VHItemRow &row, int role) const
{
    switch (role) {
    case UuidRole:
        return row.uuid();
    case TypeRole:
        return row.type();
    case InfoRole:
        return row.info();
    case ImageNameRole:
        return row.imageName();
    case RowRole:
        return QVariant::fromValue(row);
    default:
        return {};
    }
}

int VHRowListModel::rowOfUuid(const QString &uuid) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).uuid() == uuid)
            return i;
    }
    return -1;
}

void VHRowListModel::setRows(const VHItemRows &rows)
{
    apply(VHRowChanges::compute(m_rows, m_unique, rows), m_version);
}

bool VHRowListModel::replaceRow(int index, const VHItemRow &row)
{
    if (index < 0 || index >= m_rows.size() || !m_rows.isDetached() || m_rows.at(index).uuid() != row.uuid())
        return false;
    m_rows[index] = row;
    ++m_version;
    const QModelIndex changed = this->index(index);
    Q_EMIT dataChanged(changed, changed);
    return true;
}

bool VHRowListModel::dropRow(int index)
{
    if (index < 0 || index >= m_rows.size() || !m_rows.isDetached())
        return false;
    beginRemoveRows(QModelIndex(), index, index);
    m_rows.remove(index);
    ++m_version;
    m_lastChange = Change::Shrinkage;
    endRemoveRows();
    return true;
}

const VHRowChanges &VHRowListModel::changesToApply(const VHRowChanges &given, quint64 base,
                                                   VHRowChanges &storage) const
{
    if (base == m_version)
        return given;
    // Worked out from rows the model no longer holds: work them out again.
    storage = VHRowChanges::compute(m_rows, m_unique, given.rows());
    return storage;
}

void VHRowListModel::apply(const VHRowChanges &given, quint64 base)
{
    VHRowChanges storage;
    const VHRowChanges &changes = changesToApply(given, base, storage);
    m_lastChange = changes.kind();
    if (changes.kind() == Change::None)
        return;
    ++m_version;
    const VHItemRows &rows = changes.rows();
    if (changes.kind() == Change::Reset) {
        beginResetModel();
        m_rows = rows;
        m_unique = changes.rowsUnique();
        endResetModel();
        return;
    }
    // A list that someone else shares (the rows of a first fill, say) would be
    // copied whole by the first removal or insertion, the rows that go with it;
    // built anew, only the rows that stay are copied.
    const bool shared = !m_rows.isEmpty() && !m_rows.isDetached();
    if (changes.inOneStep() || (shared && (!changes.removals().empty() || !changes.insertions().empty()))) {
        applyInOneStep(changes);
        return;
    }

    for (const VHRowChanges::Range &range : changes.removals()) {
        beginRemoveRows(QModelIndex(), range.first, range.first + range.count - 1);
        m_rows.remove(range.first, range.count);
        endRemoveRows();
    }
    if (!changes.layout().empty())
        relayOut(changes.layout());
    for (const VHRowChanges::Move &move : changes.moves()) {
        beginMoveRows(QModelIndex(), move.from, move.from, QModelIndex(), move.before);
        m_rows.move(move.from, move.before > move.from ? move.before - 1 : move.before);
        endMoveRows();
    }
    // After the last insertion every row is in its place, and when no value
    // changed, the list is the new one. When that insertion brings at least as
    // many rows as the list holds (a first fill, or the rest of a list after
    // its first screen), the new list is shared instead: letting the held rows
    // go costs no more than copying the inserted ones row by row would.
    const std::vector<VHRowChanges::Range> &insertions = changes.insertions();
    for (size_t i = 0; i < insertions.size(); ++i) {
        const VHRowChanges::Range &range = insertions[i];
        beginInsertRows(QModelIndex(), range.first, range.first + range.count - 1);
        if (i + 1 == insertions.size() && changes.changes().empty() && range.count >= m_rows.size()) {
            m_rows = rows;
        } else {
            m_rows.insert(range.first, range.count, VHItemRow());
            for (int k = range.first; k < range.first + range.count; ++k)
                m_rows[k] = rows.at(k);
        }
        endInsertRows();
    }
    // Every row is in its place now. Only the changed ones take their new values:
    // replacing the whole list would free every old row here, on the GUI thread.
    Q_ASSERT(m_rows.size() == rows.size());
    m_unique = true;
    for (const VHRowChanges::Range &range : changes.changes()) {
        for (int k = range.first; k < range.first + range.count; ++k)
            m_rows[k] = rows.at(k);
        Q_EMIT dataChanged(index(range.first), index(range.first + range.count - 1));
    }
}

void VHRowListModel::relayOut(const std::vector<int> &layout)
{
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    VHItemRows sorted(m_rows.size());
    for (int i = 0; i < int(layout.size()); ++i)
        sorted[layout[i]] = m_rows.at(i);
    m_rows = sorted;
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &old : from)
        to.append(old.isValid() ? createIndex(layout[old.row()], old.column()) : QModelIndex());
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void VHRowListModel::applyInOneStep(const VHRowChanges &changes)
{
    const VHItemRows &rows = changes.rows();
    const std::vector<int> &sources = changes.sources();
    const std::vector<int> &targets = changes.targets();
    std::vector<bool> changed(rows.size(), false);
    for (const VHRowChanges::Range &range : changes.changes())
        std::fill_n(changed.begin() + range.first, range.count, true);

    // Rows come and go as well as move, so no sort hint.
    Q_EMIT layoutAboutToBeChanged();
    // The rows kept unchanged stay the model's own values, moved out of the old
    // list when no one else shares it: as in the ranges' way, only the rows that
    // went are freed here, on the GUI thread.
    const bool owned = m_rows.isDetached();
    VHItemRows next;
    next.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int old = sources[i];
        if (old < 0 || changed[i])
            next.append(rows.at(i));
        else if (owned)
            next.append(std::move(m_rows[old]));
        else
            next.append(m_rows.at(old));
    }
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &old : from) {
        const int row = old.isValid() ? targets[old.row()] : -1;
        to.append(row >= 0 ? createIndex(row, old.column()) : QModelIndex());
    }
    changePersistentIndexList(from, to);
    m_rows = std::move(next);
    m_unique = true;
    Q_EMIT layoutChanged();
    for (const VHRowChanges::Range &range : changes.changes())
        Q_EMIT dataChanged(index(range.first), index(range.first + range.count - 1));
}
