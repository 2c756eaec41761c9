#pragma once

#include "VHItemRow.h"

#include <vector>

// The changes that turn the rows a list model holds into new rows, matched by
// uuid, worked out once so that a worker can do it and the GUI thread only
// applies them (VHRowListModel::apply): rows that went are removed, rows that
// came are inserted, rows that changed place are moved (or, when many did, the
// rows are re-laid in one step) and rows whose values changed are marked
// changed. When the uuids are not unique (records without one) there is nothing
// to match: the changes are a reset.
class VHRowChanges final
{
public:
    // What kind of change it is. Only a pure growth or shrinkage may be animated
    // by a view; anything else is applied at once.
    enum class Kind { None, Growth, Shrinkage, Rearranged, Reset };
    struct Range
    {
        int first = 0;
        int count = 0;
    };
    // The arguments of one beginMoveRows: the row and the row it goes before,
    // numbered as the rows are when the move is applied.
    struct Move
    {
        int from = 0;
        int before = 0;
    };

    // Above this many rows out of place the rows are re-laid in one step
    // (layoutChanged, which keeps persistent indexes) instead of one move each.
    static constexpr int MoveLimit = 32;
    // Above this many ranges removed and inserted, or when applying them one
    // range at a time would shift more rows than the two lists hold together
    // (every removal and insertion shifts the rows after it), the whole change
    // is applied in one step: a peer that deletes every tenth item of a long
    // list would otherwise cost one pass over the list per item.
    static constexpr int RangeLimit = 64;

    VHRowChanges() = default;
    // From `from` (whose uuids are unique when `fromUnique`) to `to`. Any thread.
    static VHRowChanges compute(const VHItemRows &from, bool fromUnique, const VHItemRows &to);

    const VHItemRows &rows() const { return m_rows; }
    bool rowsUnique() const { return m_rowsUnique; }
    Kind kind() const { return m_kind; }
    // In the order to apply them: removals from the bottom up, then either a
    // re-layout (the new place of each row left) or moves, then insertions from
    // the top down at their final places, then the changed values at their
    // final places.
    const std::vector<Range> &removals() const { return m_removals; }
    const std::vector<int> &layout() const { return m_layout; }
    const std::vector<Move> &moves() const { return m_moves; }
    const std::vector<Range> &insertions() const { return m_insertions; }
    const std::vector<Range> &changes() const { return m_changes; }

    // Whether the changes are applied in one step (see RangeLimit) instead of
    // the removals, moves and insertions above (the removals are listed either
    // way). For each row of rows(), the row it was (-1 for a new one), and for
    // each old row the row it becomes (-1 for one removed); empty for a reset
    // and when nothing but values changed.
    bool inOneStep() const { return m_inOneStep; }
    const std::vector<int> &sources() const { return m_sources; }
    const std::vector<int> &targets() const { return m_targets; }

private:
    VHItemRows m_rows;
    bool m_rowsUnique = true;
    Kind m_kind = Kind::None;
    std::vector<Range> m_removals;
    std::vector<int> m_layout;
    std::vector<Move> m_moves;
    std::vector<Range> m_insertions;
    std::vector<Range> m_changes;
    bool m_inOneStep = false;
    std::vector<int> m_sources;
    std::vector<int> m_targets;
};
