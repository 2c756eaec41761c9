#pragma once

#include "VHItem.h"
#include "VHSortKey.h"

#include <QObject>
#include <QString>
#include <QStringList>

// What the main window's panes share: the folder and the item selected, the
// search text and the list's order, and the edit in progress in the detail
// pane. A pane writes what it decided here and reads what the others decided
// from here; it never reaches into another pane. The window makes one and
// hands it to every pane. No widgets; GUI thread only.
//
// Each setter announces a change only when the value changes.
class VHBrowseState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHBrowseState)

public:
    // A folder of the sidebar by its identity: its uuid and type code. An empty
    // uuid is no folder.
    struct Folder
    {
        QString uuid;
        qint64 type = 0;
        bool isNull() const { return uuid.isEmpty(); }
        bool operator==(const Folder &) const = default;
    };

    // An item made in the window and not stored yet, as a value: the list shows
    // it and the detail pane edits it until a save stores it or a cancel drops it.
    // No pane holds a record of it that another one changes: the detail pane
    // edits a record of its own, made from this value, and the list shows a row
    // made from it, with the title as the detail pane has it.
    struct NewItem
    {
        QString uuid;
        qint64 type = 0;
        QString title;
        // The folder it is made in and the list lists it in; empty for one the
        // list does not list from here (it lists a folder of files it names
        // in its row itself).
        QString folderUuid = {};
        bool isNull() const { return uuid.isEmpty(); }
        bool operator==(const NewItem &) const = default;
        // A new record of it in `folder` (the store's own record of the
        // folder), marked new: what an item of its type starts as, a web login
        // with auto-login on. An empty uuid gets a fresh one. Any thread.
        VHItemPtr record(const VHItemPtr &folder) const;
    };

    explicit VHBrowseState(QObject *parent = nullptr);

    // ---- Selection (the sidebar's folder, the list's item) ----
    Folder folder() const { return m_folder; }
    void setFolder(const Folder &folder);
    QString selectedItem() const { return m_selectedItem; }
    void setSelectedItem(const QString &uuid);

    // ---- What the item list shows and in which order ----
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    VHSortKey sortKey() const { return m_sortKey; }
    bool sortDescending() const { return m_sortDescending; }
    void setSort(VHSortKey key, bool descending);

    // ---- The item a "kelvaedit" address asked to edit ----
    // One address at a time, by uuid. The window selects its item now and
    // again after the next unlock (editAddress() until then); the detail pane
    // opens it in edit mode when it shows it while it is marked so.
    QString editAddress() const { return m_editAddress.afterUnlock ? m_editAddress.uuid : QString(); }
    // A new address, waiting for the next unlock (not yet marked to open when
    // shown); an empty uuid forgets the address altogether.
    void setEditAddress(const QString &uuid);
    // The unlock: the address's uuid, which waits for no further unlock.
    QString takeEditAddressAtUnlock();
    // Whether the address's item opens in edit mode once the detail pane
    // shows it: on when the window selected it, off when there is nothing to
    // open (not stored, or open for editing already).
    void markEditWhenShown(bool on);
    bool editsWhenShown(const QString &uuid) const;
    // The detail pane shows `uuid`: whether it opens in edit mode now. The
    // mark is used up then, so that it never opens the item again later.
    bool takeEditWhenShown(const QString &uuid);

    // ---- The store's Trash ----
    // Whether the Trash holds items. The sidebar reads it from the store at each
    // rebuild; the Trash row's menu, the menu bar and the list's menu ask here.
    bool trashHasItems() const { return m_trashHasItems; }
    void setTrashHasItems(bool on);

    // ---- The edit in progress (the detail pane's) ----
    // The item the detail pane shows (empty: none), whether it is in the
    // Trash (it cannot be edited there), whether it is in edit mode and
    // whether a write of it runs.
    struct Edit
    {
        QString item;
        bool trashed = false;
        bool editing = false;
        bool busy = false;
        bool operator==(const Edit &) const = default;
    };
    Edit edit() const { return m_edit; }
    void setEdit(const Edit &edit);
    QString editedItem() const { return m_edit.item; }
    bool editing() const { return m_edit.editing; }
    bool busy() const { return m_edit.busy; }
    // Whether the item of `uuid` is open in edit mode: its title and its place
    // are the edit's, so nothing else may change them meanwhile.
    bool isBeingEdited(const QString &uuid) const;
    // Whether the edit in progress holds changes not saved yet.
    bool unsavedChanges() const { return m_unsavedChanges; }
    void setUnsavedChanges(bool on);
    // The item made and not stored yet; null when there is none.
    NewItem newItem() const { return m_newItem; }
    void setNewItem(const NewItem &item);
    // It was stored or dropped: there is no unsaved item any more.
    void clearNewItem() { setNewItem({}); }
    bool isNewItem(const QString &uuid) const;
    // An item was made to be the new item. Over unsaved changes it waits,
    // unlisted, until the detail pane has asked what becomes of them
    // (newItemWaiting): made at once, it would take the place of the edited
    // item, and what was typed there would go without a word. Without unsaved
    // changes it is the new item at once.
    void offerNewItem(const NewItem &item);
    NewItem waitingNewItem() const { return m_waitingNewItem; }
    // The changes were saved or thrown away: the waiting item is the new item.
    void admitWaitingNewItem();
    // The edit goes on: the waiting item is not made.
    void dropWaitingNewItem() { m_waitingNewItem = {}; }

    // The store was written: these items changed (empty: the writer cannot
    // say which). `writer` is the pane (or the part of one) that wrote, null
    // for the other program, whose writes the store reports without naming
    // the items.
    // Every change to the store goes this one way: the lists refill, and the
    // detail pane reloads what it shows unless it is editing it or it is the
    // new item (its presenter never reloads under an edit).
    // A write that names the unsaved new item stored it: the panes hear of
    // the write while it is still the new item (the list keeps its row until
    // the store's takes its place), then that there is no new item any more.
    // The new item gone without such a write was dropped.
    void announceStoreWritten(const QStringList &uuids, const QObject *writer = nullptr);
    // The one rule for it: a write of `uuids` stored the unsaved new item of
    // `uuid` when it names it. The state and the panes that list or show the
    // new item ask it here.
    static bool writeStored(const QStringList &uuids, const QString &uuid);
    // Calls `changed` with the uuids of every write announced here except the
    // writes of `pane` itself, which it shows already: a pane that follows
    // this way never hears the echo of its own write.
    template <typename Changed>
    void followWritesOfOthers(QObject *pane, Changed changed)
    {
        connect(this, &VHBrowseState::storeWritten, pane,
                [pane, changed](const QStringList &uuids, const QObject *writer) {
                    if (writer != pane)
                        changed(uuids);
                });
    }

Q_SIGNALS:
    // Another folder is selected: the item list lists something else.
    void folderChanged();
    // The search field's text changed. The sidebar shows its search row while
    // there is text; the item list lists by it while that row is selected.
    void searchTextChanged();
    // The item list selected another item (or none): the detail pane shows
    // it, the menus follow.
    void selectionChanged();
    void sortChanged();
    // The Trash became empty, or holds items again.
    void trashChanged();
    // The detail pane's edit, its unsaved changes or the new item changed.
    void editChanged();
    // An item waits to be made until the unsaved changes are settled.
    void newItemWaiting();
    void storeWritten(const QStringList &uuids, const QObject *writer);

private:
    Folder m_folder;
    QString m_selectedItem;
    QString m_searchText;
    VHSortKey m_sortKey = VHSortKey::Title;
    bool m_sortDescending = false;
    bool m_trashHasItems = false;
    struct EditAddress
    {
        QString uuid;
        bool afterUnlock = false;
        bool whenShown = false;
    };
    EditAddress m_editAddress;
    Edit m_edit;
    bool m_unsavedChanges = false;
    NewItem m_newItem;
    NewItem m_waitingNewItem;
};
