#pragma once

#include "VHItemRow.h"
#include "VHSidebarDropPlanner.h"

#include <QObject>

#include <functional>

class QAbstractItemView;
class QMenu;
class QModelIndex;
class QPoint;
class VHBrowseState;
class VHItemDrops;
class VHItemListPresenter;

// The item list's menus: its context menu, and the Move To menus of the
// context menu and the menu bar, with the moves and favourites they plan
// without a drag. GUI thread only.
class VHItemMenus final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHItemMenus)

public:
    // The item commands the context menu's entries run.
    class Commands
    {
    public:
        virtual ~Commands() = default;

        // Copies the password of the item of `uuid` to the clipboard.
        virtual void copyPassword(const QString &uuid) = 0;
        // Moves these items to the Trash.
        virtual void trashRows(const QStringList &uuids) = 0;
        // Takes these items out of the Trash.
        virtual void restoreRows(const QStringList &uuids) = 0;
        // Deletes every trashed item, without asking.
        virtual void emptyTrash() = 0;

    protected:
        Commands() = default;
        Commands(const Commands &) = default;
        Commands &operator=(const Commands &) = default;
    };

    // `list` shows the presenter's rows, and the context menu opens over it.
    // `folders` (the sidebar's) are where Move To and Favorite drop items,
    // planned by the sidebar's drop planner as a drag onto the sidebar is.
    VHItemMenus(QAbstractItemView &list, const VHItemListPresenter &presenter, const VHBrowseState &state,
                VHItemDrops &folders, Commands &commands, QObject *parent = nullptr);

    // ---- Context menu ----
    // The rows a command of the context menu acts on: the clicked row alone when
    // the click hit a row outside the selection, else the selected rows, in list
    // order. An invalid `clicked` (the keyboard's menu) means the selection.
    VHItemRows actedOnRows(const QModelIndex &clicked) const;
    // Fills `menu` afresh with the commands for `rows`: Copy Password (one item
    // with a password), Move to Trash, or in the Trash Restore or Empty Trash.
    void fillContextMenu(QMenu *menu, const VHItemRows &rows);
    // Opens the context menu at `at` (global) for the rows a click on `clicked`
    // acts on; `keyboard` when the keyboard opened it, on the current row.
    void showContextMenu(const QModelIndex &clicked, const QPoint &at, bool keyboard);
    // The context menu, once it was opened.
    QMenu *contextMenu() const { return m_contextMenu; }
    void closeContextMenu();

    // ---- Moves and favourites without dragging ----
    // The keyboard's and the menus' way to do what dragging rows onto the
    // sidebar does: the same planner decides, with the same refusals, and the
    // sidebar carries the drop out. Rows of the Trash, which do not drag, do
    // not move this way either, nor an item not saved yet.
    bool canMoveRows(const VHItemRows &rows) const;
    // Whether the selected rows can be moved or favoured now (the Item menu).
    bool canMoveSelection() const;
    // What dropping `rows` on the sidebar's row of `folderUuid` would do.
    VHSidebarDropPlanner::Drop planDropOn(const VHItemRows &rows, const QString &folderUuid) const;
    // Drops `rows` on that row, as a drag would; a refused drop beeps.
    void dropOn(const VHItemRows &rows, const QString &folderUuid);
    // Fills `menu` afresh with one entry per folder the rows could go to, in the
    // sidebar's order; the planner's refusals and the folder the list shows are
    // disabled. Its entries move `rows`, the rows the context menu was opened for.
    void fillMoveToMenu(QMenu *menu, const VHItemRows &rows);
    // The same for the menu bar's Move To: its entries move the rows selected
    // when one of them runs, however long ago the menu was filled (a screen
    // reader or voice control presses an entry without opening the menu).
    void fillSelectionMoveToMenu(QMenu *menu);
    // Enables that menu's entries for the rows selected now.
    void updateSelectionMoveToMenu(QMenu *menu) const;

private:
    void fillMoveToMenu(QMenu *menu, const VHItemRows &rows, const std::function<VHItemRows()> &target);
    bool canMoveRowsTo(const VHItemRows &rows, const QString &folderUuid) const;

    QAbstractItemView &m_list;
    const VHItemListPresenter &m_presenter;
    const VHBrowseState &m_state;
    VHItemDrops &m_folders;
    Commands &m_commands;
    QMenu *m_contextMenu = nullptr;
};
