#include "VHRowListModel.h"

#include <algorithm>
#include <vector>

namespace {

// The positions (into `values`) of one longest strictly increasing subsequence.
std::vector<int> longestIncreasing(const std::vector<int> &values)
{
    std::vector<int> tails;       // index into values of the smallest tail of each length
    std::vector<int> previous(values.size(), -1);
    for (int i = 0; i < int(values.size()); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
                                         [&](int index, int value) { return values[index] < value; });
        if (at != tails.begin())
            previous[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<int> result(tails.size());
    for (int i = tails.empty() ? -1 : tails.back(), k = int(tails.size()) - 1; i >= 0; i = previous[i], --k)
        result[k] = i;
    return result;
}

} // namespace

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

bool VHRowListModel::indexUnique(const VHItemRows &rows, QHash<QString, int> *index)
{
    index->clear();
    index->reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const QString &uuid = rows.at(i).uuid();
        if (uuid.isEmpty() || index->contains(uuid))
            return false;
        index->insert(uuid, i);
    }
    return true;
}

void VHRowListModel::setRows(const VHItemRows &rows)
{
    // The usual refill: the same rows in the same places, some values changed.
    bool sameKeys = m_unique && rows.size() == m_rows.size();
    for (qsizetype i = 0; sameKeys && i < rows.size(); ++i)
        sameKeys = rows.at(i).uuid() == m_rows.at(i).uuid();
    if (sameKeys) {
        m_lastChange = updateChanged(rows) ? Change::Rearranged : Change::None;
        return;
    }

    QHash<QString, int> newIndex;
    if (!m_unique || !indexUnique(rows, &newIndex)) {
        resetTo(rows);
        return;
    }
    const bool removed = removeGone(newIndex);
    const bool moved = reorderKept(newIndex);
    const bool inserted = insertCome(rows);
    const bool changed = updateChanged(rows);
    if (inserted && !removed && !moved && !changed)
        m_lastChange = Change::Growth;
    else if (removed && !inserted && !moved && !changed)
        m_lastChange = Change::Shrinkage;
    else if (removed || inserted || moved || changed)
        m_lastChange = Change::Rearranged;
    else
        m_lastChange = Change::None;
}

void VHRowListModel::resetTo(const VHItemRows &rows)
{
    QHash<QString, int> index;
    beginResetModel();
    m_rows = rows;
    m_unique = indexUnique(m_rows, &index);
    endResetModel();
    m_lastChange = Change::Reset;
}

bool VHRowListModel::removeGone(const QHash<QString, int> &newIndex)
{
    bool any = false;
    // From the bottom, one contiguous range at a time, so the rows above keep their numbers.
    for (int last = int(m_rows.size()) - 1; last >= 0; --last) {
        if (newIndex.contains(m_rows.at(last).uuid()))
            continue;
        int first = last;
        while (first > 0 && !newIndex.contains(m_rows.at(first - 1).uuid()))
            --first;
        beginRemoveRows(QModelIndex(), first, last);
        m_rows.remove(first, last - first + 1);
        endRemoveRows();
        any = true;
        last = first;
    }
    return any;
}

bool VHRowListModel::reorderKept(const QHash<QString, int> &newIndex)
{
    // Every row left is in the new rows; put them in the new rows' order.
    std::vector<int> targets;
    targets.reserve(m_rows.size());
    for (const VHItemRow &row : std::as_const(m_rows))
        targets.push_back(newIndex.value(row.uuid()));
    if (std::is_sorted(targets.begin(), targets.end()))
        return false;

    const std::vector<int> staying = longestIncreasing(targets);
    const int outOfPlace = int(targets.size() - staying.size());
    if (outOfPlace > MoveLimit) {
        // A new sort order, say: one re-layout.
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> order(targets.size());
        for (int i = 0; i < int(order.size()); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](int a, int b) { return targets[a] < targets[b]; });
        std::vector<int> newRowOf(order.size());
        VHItemRows sorted;
        sorted.reserve(m_rows.size());
        for (int i = 0; i < int(order.size()); ++i) {
            newRowOf[order[i]] = i;
            sorted.append(m_rows.at(order[i]));
        }
        m_rows = sorted;
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &index : from)
            to.append(index.isValid() ? createIndex(newRowOf[index.row()], index.column()) : QModelIndex());
        changePersistentIndexList(from, to);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        return true;
    }

    // A few rows changed place: move each next to its neighbours in the new order.
    std::vector<bool> placed(targets.size(), false);
    for (int i : staying)
        placed[i] = true;
    std::vector<int> current = targets; // the target of the row now at each place
    std::vector<bool> currentPlaced = placed;
    std::vector<int> toMove;
    for (int i = 0; i < int(targets.size()); ++i) {
        if (!placed[i])
            toMove.push_back(targets[i]);
    }
    for (const int target : toMove) {
        const int from = int(std::find(current.begin(), current.end(), target) - current.begin());
        // Before the first placed row whose target is larger (or at the end).
        int before = int(current.size());
        for (int j = 0; j < int(current.size()); ++j) {
            if (currentPlaced[j] && current[j] > target) {
                before = j;
                break;
            }
        }
        if (before != from && before != from + 1) {
            beginMoveRows(QModelIndex(), from, from, QModelIndex(), before);
            const int to = before > from ? before - 1 : before;
            m_rows.move(from, to);
            endMoveRows();
            const int value = current[from];
            current.erase(current.begin() + from);
            current.insert(current.begin() + to, value);
            currentPlaced.erase(currentPlaced.begin() + from);
            currentPlaced.insert(currentPlaced.begin() + to, true);
        } else {
            currentPlaced[from] = true;
        }
    }
    return true;
}

bool VHRowListModel::insertCome(const VHItemRows &rows)
{
    // The rows held are now the new rows less those that came, in the same order.
    bool any = false;
    for (int i = 0; i < rows.size(); ++i) {
        if (i < m_rows.size() && m_rows.at(i).uuid() == rows.at(i).uuid())
            continue;
        // rows[i] came; so may the ones after it, up to the next row held.
        const QString next = i < m_rows.size() ? m_rows.at(i).uuid() : QString();
        int last = i;
        while (last + 1 < rows.size() && (next.isNull() || rows.at(last + 1).uuid() != next))
            ++last;
        beginInsertRows(QModelIndex(), i, last);
        m_rows.insert(i, last - i + 1, VHItemRow());
        for (int k = i; k <= last; ++k)
            m_rows[k] = rows.at(k);
        endInsertRows();
        any = true;
        i = last;
    }
    return any;
}

bool VHRowListModel::updateChanged(const VHItemRows &rows)
{
    bool any = false;
    for (int i = 0; i < rows.size(); ++i) {
        if (m_rows.at(i) == rows.at(i))
            continue;
        int last = i;
        while (last + 1 < rows.size() && !(m_rows.at(last + 1) == rows.at(last + 1)))
            ++last;
        for (int k = i; k <= last; ++k)
            m_rows[k] = rows.at(k);
        Q_EMIT dataChanged(index(i), index(last));
        any = true;
        i = last;
    }
    return any;
}
