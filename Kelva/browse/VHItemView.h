#pragma once

#include "VHItemCommands.h"
#include "VHItemListPresenter.h"
#include "VHItemMenus.h"
#include "VHItemRenamer.h"
#include "VHItemRow.h"
#include "VHViewController.h"

#include <optional>

class QKeyEvent;
class QLabel;
class QListView;
class QMenu;
class QModelIndex;
class QToolButton;
class Defaults;
class VHDatabase;
class VHBrowseState;
class VHCommandProgress;
class VHPasswordClipboard;
class VHPreviewCache;
class VHItemDrops;
class VHUrlOpener;

// The item list: the items of the folder selected in the sidebar, of Favorites
// or of Trash, with a centred placeholder text when there is nothing to list. The
// rows are filled on a worker and arrive later; the selection stays on its item
// across refills, whoever made it.
//
// It lists the folder and the search the browse state holds, refills when a
// pane announces a write there, and reads there what the detail pane edits.
// Its selection and its order go into the state, whose signals announce them.
class VHItemView final : public VHViewController, private VHItemMenus::Commands
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHItemView)

public:
    // The services it uses.
    struct Services
    {
        VHDatabase &store;
        Defaults &defaults;                     // the saved sort order
        VHPreviewCache &previewCache;           // a web login's site icon
        VHPasswordClipboard &passwordClipboard; // Copy Password
        VHUrlOpener &urlOpener;                 // a web login opened from its row
    };
    // Reads the saved sort order from the services' defaults into `state`.
    // `folders` (the sidebar's) are where Move To and Favorite drop items,
    // planned by the sidebar's drop planner as a drag onto the sidebar is.
    VHItemView(const Services &services, VHBrowseState &state, VHItemDrops &folders,
               QObject *parent = nullptr);

    // Follows the state's folder and search text and refills the list from the store.
    void update() override;
    // Selects the row of the item with this uuid, now or as soon as its row
    // arrives; an unknown uuid keeps the selection.
    void selectItemWithUID(const QString &uuid);
    // The selected item's row, or none.
    std::optional<VHItemRow> selectedItem() const { return m_presenter.selectedRow(); }
    QString selectedUuid() const { return m_presenter.selectedUuid(); }
    // A record naming the selected item (see VHItemRow::record()), null when
    // none; marked new for the item made here and not saved yet.
    VHItemPtr selectedRecord() const;
    // How many items are selected.
    qsizetype selectedCount() const;
    // Gives the list the keyboard focus.
    void makeFirstResponder();
    // Shows the placeholder text for the folder shown when it lists nothing.
    void updatePlaceholder();
    // While searching, a screen reader hears how many items the text finds,
    // or "No matches found", each time that changes.
    void announceSearchResult();
    // A double click or Return on a row: a web login opens its address in the
    // browser, for the extension to log in with it; other rows do nothing.
    void openRow(const QModelIndex &index);

    // ---- Sorting ----
    // Choosing another key starts ascending; choosing the current one again
    // keeps the direction.
    void sortByTitle();
    void sortByDateCreated();
    void sortByDateModified();
    // The direction.
    void sortAscending();
    void sortDescendingOrder();
    // The order the list shows (the state's).
    VHSortKey sorting() const;
    bool sortDescending() const;
    // Applies sorting() and sortDescending() to the list and saves them.
    void updateSorting();

    // ---- Item commands ----
    // The "+" button: creates an item in the selected folder, at once or through
    // the chooser of the folder's item types; nothing where items can't be added.
    void addItem();
    // Creates an item of `type` titled `label` in the selected folder; it is
    // listed and selected, opens in the detail pane in edit mode and is saved
    // from there. While the detail pane holds unsaved changes, it comes only
    // once they were saved or thrown away, and not when the user keeps editing.
    void addItemWithType(qint64 type, const QString &label);
    // Moves the selected items to Trash. An item the detail pane created and has
    // not saved yet is not in the store: trashing it cancels it.
    void moveToTrash();
    // Takes the selected items out of the Trash.
    void restoreItem();
    // Deletes every trashed item, without asking (emptyTrashRequested()).
    void emptyTrash() override;
    // Which of those apply now.
    bool canAddItem() const;
    bool canMoveToTrash() const;
    bool canRestore() const;
    VHItemCommands &commands() { return m_commands; }
    // Titles edited in the rows (F2, Rename, a click on the selected row).
    VHItemRenamer &renamer() { return *m_renamer; }

    // ---- Menus ----
    // The context menu, and the moves and favourites of it and of the menu
    // bar's Move To.
    VHItemMenus &menus() { return *m_menus; }
    // Copies the password of the item of `uuid` to the clipboard, to be cleared
    // after the set time; the clipboard is told it holds a secret.
    void copyPassword(const QString &uuid) override;
    // Opens the context menu for a click at `pos` of the list's viewport, or for
    // the keyboard (an invalid `pos`) at the current row.
    void showContextMenu(const QPoint &pos);
    // What shows while a write of the item commands takes longer than a second.
    VHCommandProgress &progress() { return *m_progress; }

    QListView *tableView() const { return m_tableView; }
    QToolButton *addButton() const { return m_addButton; }
    // The chooser of item types the "+" button opens (null until opened once).
    QMenu *chooser() const { return m_chooser; }
    // Closes the chooser.
    void closeChooser();
    // Closes the chooser and the context menu and gives up a title being edited,
    // as Escape does (the window locks).
    void closePopups();
    QLabel *placeholderTextfield() const { return m_placeholder; }
    VHItemListPresenter &presenter() { return m_presenter; }

Q_SIGNALS:
    // The list went from one item selected (or none) to several, or back: the
    // detail pane shows no item while several are.
    void severalSelectedChanged(bool several);
    // The commands changed what the lists show.
    void commandsEnabledChanged();
    // Move to Trash on the item made here and not saved yet: the detail pane,
    // which edits it, drops it.
    void newItemTrashed();
    // Escape in the list while the detail pane edits: the pane ends the edit
    // without saving.
    void editCancelRequested();
    // Empty Trash from the list's context menu: the sidebar empties it, and
    // does not ask.
    void emptyTrashRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sortBy(VHSortKey sorting);
    void trashRows(const QStringList &uuids) override;
    void restoreRows(const QStringList &uuids) override;
    // The commands made an item: it becomes the state's new item, which the
    // list lists and the detail pane edits.
    void itemCreated(const VHItemPtr &item);
    void commandFinished(bool ok, const QString &message);
    void showError(const QString &message);
    // The state's new item came, was retitled or went: its row follows. Gone
    // without a write naming it, it was dropped, and its row goes at once.
    void newItemChanged();
    // A pane or the other program wrote these items (the list's own writes
    // too): the list refills; the new item among them was stored, and the
    // store's row takes the place of its row.
    void storeWritten(const QStringList &uuids);

    Services m_services;
    VHBrowseState &m_state;
    VHItemListPresenter m_presenter;
    VHItemCommands m_commands;
    QToolButton *m_addButton = nullptr;
    QMenu *m_chooser = nullptr;
    VHItemMenus *m_menus = nullptr;
    VHItemRenamer *m_renamer = nullptr;
    VHCommandProgress *m_progress = nullptr;
    QListView *m_tableView = nullptr;
    QLabel *m_placeholder = nullptr;
    QString m_searchResultSaid; // what a screen reader last heard of the search's result
};
