/*
 * Turns two row lists into an ordered script of edits: rows are paired by uuid, and each pairing
 * is kept both ways, from old row to new place and back. Removals are read off the first mapping,
 * reordering off the places of the rows kept, insertions and value changes off the second. Each
 * step is numbered for a list on which the steps before it have already been applied, so their
 * order matters. The estimated cost of applying the script then decides whether it stands or is
 * replaced by a single step based on the two mappings.
 */
#include "VHRowChanges.h"

#include <QHash>

#include <algorithm>
#include <cstdlib>

namespace {

// The positions (into `values`) of one longest strictly increasing subsequence.
std::vector<int> longestIncreasing(const std::vector<int> &values)
{
    std::vector<int> tails; // index into values of the smallest tail of each length
    // For each position, the one before it in the best run ending there; -1 starts a run.
    std::vector<int> previous(values.size(), -1);
    for (int i = 0; i < int(values.size()); ++i) {
        // The tails' values ascend, so a binary search finds the longest run that values[i] can
        // extend. For values 0, 3, 1, 2 the tails hold positions {0}, {0,1}, {0,2}, {0,2,3}.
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
    // The tails need not form one run themselves, so the result is traced back through `previous`
    // from the last tail and filled from its end.
    for (int i = tails.empty() ? -1 : tails.back(), k = int(tails.size()) - 1; i >= 0; i = previous[i], --k)
        result[k] = i;
    return result;
}

// Stops at the first empty or repeated uuid and leaves the index half filled, so it may be used
// only after a true result.
bool indexUnique(const VHItemRows &rows, QHash<QString, int> *index)
{
    index->reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const QString &uuid = rows.at(i).uuid();
        if (uuid.isEmpty() || index->contains(uuid))
            return false;
        index->insert(uuid, i);
    }
    return true;
}

void addChanges(const VHItemRows &before, const std::vector<int> &beforeOf, const VHItemRows &after,
                std::vector<VHRowChanges::Range> *changes)
{
    // beforeOf[i]: the row of `before` that row i of `after` was, -1 for a new one.
    for (int i = 0; i < after.size(); ++i) {
        const int old = beforeOf[i];
        if (old < 0 || before.at(old) == after.at(i))
            continue;
        // Rows are visited in ascending order, so only the last range can grow: changed rows 2, 3
        // and 5 give {2,2} and {5,1}.
        if (!changes->empty() && changes->back().first + changes->back().count == i)
            ++changes->back().count;
        else
            changes->push_back({i, 1});
    }
}

} // namespace

VHRowChanges VHRowChanges::compute(const VHItemRows &from, bool fromUnique, const VHItemRows &to)
{
    VHRowChanges result;
    result.m_rows = to;

    // The usual refill: the same rows in the same places, some values changed.
    bool sameKeys = fromUnique && to.size() == from.size();
    for (qsizetype i = 0; sameKeys && i < to.size(); ++i)
        sameKeys = to.at(i).uuid() == from.at(i).uuid();
    if (sameKeys) {
        // Every row kept its place, so the mapping is the identity and only values are compared.
        std::vector<int> same(to.size());
        for (int i = 0; i < int(same.size()); ++i)
            same[i] = i;
        addChanges(from, same, to, &result.m_changes);
        result.m_kind = result.m_changes.empty() ? Kind::None : Kind::Rearranged;
        return result;
    }

    QHash<QString, int> newIndex;
    // A non-unique `from` skips the indexing of `to`, so uniqueness is worked out separately
    // below: even after a reset the new rows may be unique, and rowsUnique() must say so.
    if (!fromUnique || !indexUnique(to, &newIndex)) {
        QHash<QString, int> ignored;
        result.m_rowsUnique = indexUnique(to, &ignored);
        result.m_kind = Kind::Reset;
        return result;
    }

    // Removals, from the bottom, one contiguous range at a time; what is left is
    // the list of the new places of the rows kept, in their old order.
    std::vector<int> targets(from.size(), -1);
    for (int i = 0; i < from.size(); ++i)
        targets[i] = newIndex.value(from.at(i).uuid(), -1);
    for (int last = int(targets.size()) - 1; last >= 0; --last) {
        if (targets[last] >= 0)
            continue;
        int first = last;
        while (first > 0 && targets[first - 1] < 0)
            --first;
        // With targets {0,-1,-1,1} this gives {1,2}. Working from the bottom keeps the numbers of
        // the ranges still to be removed valid.
        result.m_removals.push_back({first, last - first + 1});
        last = first;
    }
    std::vector<int> kept;
    std::vector<int> oldRowOfTarget(to.size(), -1);
    kept.reserve(targets.size());
    for (int i = 0; i < int(targets.size()); ++i) {
        if (targets[i] >= 0) {
            kept.push_back(targets[i]);
            oldRowOfTarget[targets[i]] = i;
        }
    }

    // Into the new order.
    if (!std::is_sorted(kept.begin(), kept.end())) {
        // Rows on a longest increasing run are already in order relative to each other, so leaving
        // them in place needs the fewest moves.
        const std::vector<int> staying = longestIncreasing(kept);
        if (int(kept.size() - staying.size()) > MoveLimit) {
            // A new sort order, say: the new place of each row among those kept.
            std::vector<int> order(kept.size());
            for (int i = 0; i < int(order.size()); ++i)
                order[i] = i;
            std::sort(order.begin(), order.end(), [&](int a, int b) { return kept[a] < kept[b]; });
            // Places are ranks among the kept rows, without gaps, because the insertions come
            // later: kept {5,0,3} gives order {1,2,0} and layout {2,0,1}.
            result.m_layout.assign(kept.size(), 0);
            for (int place = 0; place < int(order.size()); ++place)
                result.m_layout[order[place]] = place;
        } else {
            // A few rows changed place: each goes next to its neighbours in the new order.
            std::vector<bool> placed(kept.size(), false);
            for (int i : staying)
                placed[i] = true;
            std::vector<int> toMove;
            for (int i = 0; i < int(kept.size()); ++i) {
                if (!placed[i])
                    toMove.push_back(kept[i]);
            }
            // Mirrors the list as each move is applied, since every move is numbered for the list
            // left by those before it.
            std::vector<int> current = kept;
            std::vector<bool> currentPlaced = placed;
            for (const int target : toMove) {
                const int at = int(std::find(current.begin(), current.end(), target) - current.begin());
                int before = int(current.size());
                // Placed rows ascend, so the first one with a larger target is the right
                // successor. Rows not yet placed are skipped, as their position means nothing yet;
                // with no successor the row goes to the end.
                for (int j = 0; j < int(current.size()); ++j) {
                    if (currentPlaced[j] && current[j] > target) {
                        before = j;
                        break;
                    }
                }
                // The row already stands right before its successor. beginMoveRows refuses such a
                // move, so it is only marked as placed.
                if (before == at || before == at + 1) {
                    currentPlaced[at] = true;
                    continue;
                }
                result.m_moves.push_back({at, before});
                // Taking the row out shifts those after it up by one. For {3,0,1,2}, row 0 moves
                // before 4, and is put back at 3.
                const int place = before > at ? before - 1 : before;
                current.erase(current.begin() + at);
                current.insert(current.begin() + place, target);
                currentPlaced.erase(currentPlaced.begin() + at);
                currentPlaced.insert(currentPlaced.begin() + place, true);
            }
        }
    }

    // Insertions: the runs of new places that no kept row holds.
    for (int i = 0; i < to.size(); ++i) {
        if (oldRowOfTarget[i] >= 0)
            continue;
        int last = i;
        while (last + 1 < to.size() && oldRowOfTarget[last + 1] < 0)
            ++last;
        // Going from the top down, everything above a range is already final, so its final place
        // is also where it is inserted.
        result.m_insertions.push_back({i, last - i + 1});
        i = last;
    }

    addChanges(from, oldRowOfTarget, to, &result.m_changes);

    const bool removed = !result.m_removals.empty();
    const bool moved = !result.m_moves.empty() || !result.m_layout.empty();
    const bool inserted = !result.m_insertions.empty();
    const bool changed = !result.m_changes.empty();
    if (inserted && !removed && !moved && !changed)
        result.m_kind = Kind::Growth;
    else if (removed && !inserted && !moved && !changed)
        result.m_kind = Kind::Shrinkage;
    else if (removed || inserted || moved || changed)
        result.m_kind = Kind::Rearranged;

    // The rows that applying the ranges one at a time would shift.
    qint64 shifted = 0;
    // Tracks the list's length at each step: removing {3,2} from 10 rows leaves 8 and shifts the 5
    // that followed.
    qsizetype size = from.size();
    for (const Range &range : result.m_removals) {
        size -= range.count;
        shifted += size - range.first;
    }
    for (const Move &move : result.m_moves)
        shifted += std::abs(move.before - move.from);
    for (const Range &range : result.m_insertions) {
        shifted += size - range.first;
        size += range.count;
    }
    if (result.m_removals.size() + result.m_insertions.size() > RangeLimit || shifted > from.size() + to.size()) {
        // The kind and the value changes found above still hold; whoever applies the step finds
        // the new order in sources() and targets().
        result.m_inOneStep = true;
        result.m_layout.clear();
        result.m_moves.clear();
        result.m_insertions.clear();
    }
    result.m_sources = std::move(oldRowOfTarget);
    result.m_targets = std::move(targets);
    return result;
}
