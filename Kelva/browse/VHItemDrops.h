#pragma once

#include "VHItemRow.h"
#include "VHSidebarDropPlanner.h"

// What the item list needs of the sidebar to move items to a folder or mark
// them as favourites without a drag: the rows an item can be dropped on, and
// the drop carried out as a drag onto the sidebar carries it out. The list
// plans the drop itself, with the sidebar's planner. GUI thread only.
class VHItemDrops
{
public:
    virtual ~VHItemDrops() = default;

    // Favorites and the stored folders, in the sidebar's order: not Trash, the
    // search row or a folder being added.
    virtual VHItemRows dropFolders() const = 0;
    // Carries out a drop the planner decided on the rows of dropFolders().
    virtual void performDrop(const VHSidebarDropPlanner::Drop &drop) = 0;

protected:
    VHItemDrops() = default;
    VHItemDrops(const VHItemDrops &) = default;
    VHItemDrops &operator=(const VHItemDrops &) = default;
};
