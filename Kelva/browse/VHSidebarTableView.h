#pragma once

#include "VHSidebarDropPlanner.h"

#include "VHListView.h"

#include <functional>

// The sidebar's folder list: a list view that drags folders out as uuids
// (VHItemDragData), takes drags of folders and items from this program and asks
// its owner where each may land, and hands its context menu requests, by mouse
// or by the menu key, to its owner as a row, and Alt+Up and Alt+Down as moves.
class VHSidebarTableView final : public VHListView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHSidebarTableView)

public:
    explicit VHSidebarTableView(QWidget *parent = nullptr);

    using Planner = std::function<VHSidebarDropPlanner::Drop(const VHItemDragData::Entries &dragged,
                                                             VHSidebarDropPlanner::Hit hit)>;
    // Where a drag may land; asked on every move and again at the drop.
    void setPlanner(Planner planner) { m_planner = std::move(planner); }

    // Where the pointer at `position` (in the viewport) is, for the planner.
    VHSidebarDropPlanner::Hit hitAt(const QPoint &position) const;
    // Closes an open title editor as Escape does.
    void cancelEditing();
    // The drop the pointer is over now (Refuse when none).
    const VHSidebarDropPlanner::Drop &proposedDrop() const { return m_drop; }

Q_SIGNALS:
    // A drop the planner accepted.
    void dropped(const VHSidebarDropPlanner::Drop &drop);
    // A drag entered with these items: the owner may look up what the planner
    // needs to know of them.
    void dragEntered(const VHItemDragData::Entries &dragged);
    // The context menu of `row` (-1: no row) is asked for at `globalPosition`.
    void contextMenuRequested(int row, const QPoint &globalPosition);
    // Alt+Up or Alt+Down on the folder of `row`: the keyboard's drag, one place up or down.
    void moveRequested(int row, bool up);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // A right click opens the menu of the row under it; it selects nothing.
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool takeDrag(QDropEvent *event);
    void clearDrag();

    Planner m_planner;
    VHItemDragData::Entries m_dragged;
    VHSidebarDropPlanner::Drop m_drop;
};
