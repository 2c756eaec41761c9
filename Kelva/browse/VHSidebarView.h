#pragma once

#include "VHItemRow.h"
#include "VHSidebarPresenter.h"
#include "VHSidebarTableView.h"
#include "VHViewController.h"

#include <QPointer>

#include <functional>
#include <optional>

class QLineEdit;
class QMenu;
class QToolButton;
class VHBrowseState;
class VHCommandProgress;
class VHSidebarCellView;

// The folder sidebar: a search field over the list of the store's folders,
// Favorites first and Trash last, and a button that adds a folder. The rows are
// rebuilt on a worker and arrive later; the selection stays on its folder across
// rebuilds, whoever made it. Folders are renamed in place (F2, or a click on the
// selected one), deleted from their context menu (also on the menu key) and
// reordered by dragging or with Alt+Up and Alt+Down; items dragged from the list go onto a folder, Favorites
// or Trash.
//
// The selected folder and the search text go into the browse state, for the
// item list; whatever another pane or the other program wrote, announced
// there, refills the folders.
class VHSidebarView final : public VHViewController
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHSidebarView)

public:
    // The store is the one service it uses.
    VHSidebarView(VHDatabase &store, VHBrowseState &state, QObject *parent = nullptr);

    // Asks for a rebuild of the rows from the store. GUI thread only.
    void update() override;
    // Selects the row of the folder with this uuid, now or as soon as its row
    // arrives; an unknown or empty uuid keeps the selection.
    void selectItemWithUID(const QString &uuid);
    // The same, but the first folder where there is no folder of `uuid`.
    void selectItemWithUIDOrFirstFolder(const QString &uuid);
    // The selected folder's row, or none.
    std::optional<VHItemRow> selectedItem() const { return m_presenter.selectedFolder(); }
    QString selectedUuid() const { return m_presenter.selectedUuid(); }

    QLineEdit *searchField() const { return m_searchField; }
    VHSidebarTableView *tableView() const { return m_tableView; }
    QToolButton *addButton() const { return m_addButton; }
    VHSidebarPresenter &presenter() { return m_presenter; }
    // Answers whether the window is locked: a question answered over the lock
    // screen then changes nothing. Unset, the pane counts as unlocked.
    void setLockCheck(std::function<bool()> locked) { m_lockCheck = std::move(locked); }

    // ---- Folder editing ----
    // Opens the menu of folder types under the add button.
    void addFolder();
    // The menu of folder types (null until opened once).
    QMenu *addMenu() const { return m_addMenu; }
    // Starts editing the title of the folder of `uuid`, when it has one to edit.
    void editTitle(const QString &uuid);
    // Whether the selected folder's title can be edited (not Favorites, Trash or
    // the search row).
    bool canRenameFolder() const;
    // The context menu of a row (-1: none), built now; null when it would be
    // empty. The caller owns it.
    QMenu *makeContextMenu(int row);
    // Asks whether to delete the folder of `uuid` and deletes it on Delete.
    void confirmDelete(const QString &uuid);
    // Asks whether to empty the Trash and empties it on Empty Trash (the Trash
    // row's menu, the menu bar).
    void confirmEmptyTrash();
    // Empties the Trash without asking (the list's context menu), with the
    // progress sheet while it takes long.
    void emptyTrash();
    // Moves the folder of `row` one place up or down, as dragging it there
    // would (Alt+Up and Alt+Down, or Move Up and Move Down in its context
    // menu); where a drag could not go, it beeps. A screen reader hears the
    // folder at its new place, described as moved, until the next key in the
    // list, the keyboard leaving it or another folder chosen.
    void moveFolder(int row, bool up);
    // The reorder that move would make; refused (Drop::Refuse) where it cannot.
    VHSidebarDropPlanner::Drop planMove(int row, bool up) const;
    // Closes the menus and gives up a title edit (the window locks).
    void closePopups();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // Return ended the naming of a folder: the keyboard goes on in its items.
    void namingEnded();

private:
    void showContextMenu(int row, const QPoint &globalPosition);
    void announceMove(const QString &uuid, bool up);
    // Takes the word of the last move away, and tells assistive technology.
    void endMoveNote();
    void describedChanged(int row);
    bool isLocked() const;
    void writeFinished(const VHFolderCommands::Result &result);
    static QSet<QString> favoritesAmong(const VHItemDragData::Entries &dragged);

    VHBrowseState &m_state;
    VHSidebarPresenter m_presenter;
    std::function<bool()> m_lockCheck;
    QLineEdit *m_searchField = nullptr;
    VHSidebarTableView *m_tableView = nullptr;
    VHSidebarCellView *m_cellView = nullptr;
    QToolButton *m_addButton = nullptr;
    QMenu *m_addMenu = nullptr;
    QPointer<QMenu> m_contextMenu;
    VHCommandProgress *m_progress = nullptr;
    QSet<QString> m_dragFavorites;
    QString m_movedUuid; // the folder moved last, while its word lasts
    int m_notedRow = -1;  // the row a screen reader last heard that word on
};
