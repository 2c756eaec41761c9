/*
 * Builds the item list's context menu and the Move To menus for a set of rows, and moves or
 * favours rows without a drag. A click is first turned into rows by actedOnRows();
 * fillContextMenu() then makes entries whose slots hold copies of those rows or their uuids.
 * Copying, trashing, restoring and emptying go to Commands. Moves and favourites pass through
 * planDropOn() twice, once to enable the entry and once in dropOn() when it runs, before the
 * sidebar performs them.
 */
#include "VHItemMenus.h"

#include "VHBrowseState.h"
#include "VHItemDrops.h"
#include "VHItemListPresenter.h"
#include "VHPopupMenu.h"
#include "VHTypes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMenu>

#include <algorithm>

// Only references are kept, so the list, presenter, state, folders and commands must outlive this
// object.
VHItemMenus::VHItemMenus(QAbstractItemView &list, const VHItemListPresenter &presenter, const VHBrowseState &state,
                         VHItemDrops &folders, Commands &commands, QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_presenter(presenter)
    , m_state(state)
    , m_folders(folders)
    , m_commands(commands)
{
}

// ---------------------------------------------------------------------------
// Context menu

VHItemRows VHItemMenus::actedOnRows(const QModelIndex &clicked) const
{
    // With A and B selected, a click on C answers C alone and leaves the selection as it is; a
    // click on A answers A and B.
    const VHItemRow *row = m_presenter.model().rowFor(clicked);
    if (row && !m_list.selectionModel()->isSelected(clicked))
        return {*row};
    // Also reached by a click that hit no row. With nothing selected the answer is empty, which in
    // the Trash leads to Empty Trash.
    return m_presenter.selectedRows();
}

void VHItemMenus::fillContextMenu(QMenu *menu, const VHItemRows &rows)
{
    // clear() deletes the actions the menu owns, but a submenu is a child widget of its own and
    // would pile up with each filling.
    for (QMenu *submenu : menu->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly))
        submenu->deleteLater();
    menu->clear();
    // Decided by the folder listed, not by the rows, so that an empty set of rows can still get
    // the Trash's commands.
    const bool trash = m_presenter.folder() && m_presenter.folder()->type() == VHFolderTypeTrash;
    QStringList uuids;
    for (const VHItemRow &row : rows)
        uuids.append(row.uuid());
    // The slots capture by value because `rows` is gone by the time an entry is triggered. With
    // `this` as context, no slot runs after this object is destroyed.
    const auto add = [&](const char *name, const QString &text, auto slot) {
        QAction *action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // Only a password that is there can be copied: an empty one would just
    // clear the clipboard.
    if (rows.size() == 1 && rows.first().hasPassword()) {
        const QString uuid = rows.first().uuid();
        add("copyPasswordAction", tr("Copy Password to Clipboard"), [this, uuid] { m_commands.copyPassword(uuid); });
    }
    if (!trash && !rows.isEmpty()) {
        // A separator is needed only when Copy Password stands above.
        if (!menu->isEmpty())
            menu->addSeparator();
        // All or nothing: with three rows of which one is being edited, the entry is disabled for
        // all three.
        QAction *toTrash = add("contextMoveToTrashAction", tr("Move to Trash"),
                               [this, uuids] { m_commands.trashRows(uuids); });
        // Not the item the detail pane is editing: its edits would come back with a save.
        toTrash->setEnabled(std::none_of(uuids.cbegin(), uuids.cend(),
                                         [this](const QString &uuid) { return m_state.isBeingEdited(uuid); }));
    }
    if (canMoveRows(rows)) {
        // A drag onto Favorites or a folder of the sidebar, from the menu.
        menu->addSeparator();
        // Stays empty when the sidebar offers no Favorites row, which disables the entry below.
        QString favorites;
        for (const VHItemRow &folder : m_folders.dropFolders()) {
            if (folder.type() == VHFolderTypeFavorites)
                favorites = folder.uuid();
        }
        QAction *favor = add("contextFavoriteAction", tr("Favorite"), [this, rows, favorites] { dropOn(rows, favorites); });
        // Enabled only if the planner would favour the rows; a plan of another kind, a refusal
        // included, disables it.
        favor->setEnabled(!favorites.isEmpty() && planDropOn(rows, favorites).kind == VHSidebarDropPlanner::Drop::FavorItems);
        QMenu *moveTo = menu->addMenu(tr("Move To"));
        moveTo->setObjectName(QStringLiteral("contextMoveToMenu"));
        connect(moveTo, &QMenu::triggered, moveTo, &QMenu::close);
        fillMoveToMenu(moveTo, rows);
    }
    // One row is named by its title, several are counted, and no row at all offers to empty the
    // Trash instead.
    if (trash) {
        if (rows.size() == 1)
            add("contextRestoreAction", tr("Restore \"%1\"").arg(rows.first().title()),
                [this, uuids] { m_commands.restoreRows(uuids); });
        else if (rows.size() > 1)
            add("contextRestoreAction", tr("Restore %n item(s)", nullptr, int(rows.size())),
                [this, uuids] { m_commands.restoreRows(uuids); });
        else
            add("contextEmptyTrashAction", tr("Empty Trash"), [this] { m_commands.emptyTrash(); });
    }
}

void VHItemMenus::showContextMenu(const QModelIndex &clicked, const QPoint &at, bool keyboard)
{
    // Made at the first opening, owned by the list, and then reused: each later opening only fills
    // it again.
    if (!m_contextMenu) {
        m_contextMenu = new VHPopupMenu(&m_list);
        m_contextMenu->setObjectName(QStringLiteral("itemContextMenu"));
        m_contextMenu->setAccessibleName(tr("Item Commands"));
        // Pressed through the accessibility interface too, an entry closes the
        // menu: left open, it would offer commands for rows it no longer shows.
        connect(m_contextMenu, &QMenu::triggered, m_contextMenu, &QMenu::close);
    }
    const VHItemRows rows = actedOnRows(clicked);
    fillContextMenu(m_contextMenu, rows);
    const bool trash = m_presenter.folder() && m_presenter.folder()->type() == VHFolderTypeTrash;
    // Here actedOnRows() answered the focused row although it is not selected, so
    // fillContextMenu() offered Restore and left Empty Trash out.
    if (keyboard && trash && !rows.isEmpty() && m_presenter.selectedRows().isEmpty()) {
        // Nothing selected in the Trash: Empty Trash stays on offer beside the
        // focused row's Restore.
        m_contextMenu->addSeparator();
        QAction *empty = m_contextMenu->addAction(tr("Empty Trash"));
        empty->setObjectName(QStringLiteral("contextEmptyTrashAction"));
        connect(empty, &QAction::triggered, this, [this] { m_commands.emptyTrash(); });
    }
    // A click beside the rows with nothing selected, outside the Trash, leaves no entries, and
    // then no menu opens.
    if (!m_contextMenu->isEmpty())
        m_contextMenu->popup(at);
}

void VHItemMenus::closeContextMenu()
{
    if (m_contextMenu)
        m_contextMenu->close();
}

// ---------------------------------------------------------------------------
// Moves and favourites without dragging

bool VHItemMenus::canMoveRows(const VHItemRows &rows) const
{
    // Needed because none_of() answers true for an empty range, which would let a move of nothing
    // through.
    if (rows.isEmpty())
        return false;
    // An item made here and not saved yet is in no folder of the store to move from.
    return std::none_of(
        rows.cbegin(), rows.cend(), [](const VHItemRow &row) { return row.isTrashed() || row.isNewItem(); });
}

bool VHItemMenus::canMoveSelection() const
{
    return canMoveRows(m_presenter.selectedRows());
}

VHSidebarDropPlanner::Drop VHItemMenus::planDropOn(const VHItemRows &rows, const QString &folderUuid) const
{
    if (!canMoveRows(rows))
        return {};
    // Kept in a local because the iterator points into this list, and the planner must get the
    // same list its index counts in.
    const VHItemRows folders = m_folders.dropFolders();
    const auto target = std::find_if(folders.cbegin(), folders.cend(),
                                     [&folderUuid](const VHItemRow &folder) { return folder.uuid() == folderUuid; });
    // The folder may have gone from the sidebar since the menu was filled.
    if (target == folders.cend())
        return {};
    VHItemDragData::Entries dragged;
    QSet<QString> favorites;
    for (const VHItemRow &row : rows) {
        dragged.append({row.uuid(), row.type()});
        // Tells the planner which of the dragged items are favourites already.
        if (row.isFavorite())
            favorites.insert(row.uuid());
    }
    // The target is passed by its position: the third folder of the list gives 2.
    return VHSidebarDropPlanner::plan(folders, dragged, {int(target - folders.cbegin()), false}, favorites);
}

void VHItemMenus::dropOn(const VHItemRows &rows, const QString &folderUuid)
{
    // Planned afresh, so an entry that was enabled when the menu was filled can still be refused
    // here, and then nothing is changed.
    const VHSidebarDropPlanner::Drop drop = planDropOn(rows, folderUuid);
    if (drop.kind == VHSidebarDropPlanner::Drop::Refuse) {
        QApplication::beep();
        return;
    }
    m_folders.performDrop(drop);
}

void VHItemMenus::fillMoveToMenu(QMenu *menu, const VHItemRows &rows)
{
    // The function owns a copy of the rows, so a selection that changes while the menu is open
    // does not change what is moved.
    fillMoveToMenu(menu, rows, [rows] { return rows; });
}

void VHItemMenus::fillSelectionMoveToMenu(QMenu *menu)
{
    fillMoveToMenu(menu, m_presenter.selectedRows(), [this] { return m_presenter.selectedRows(); });
}

void VHItemMenus::updateSelectionMoveToMenu(QMenu *menu) const
{
    const VHItemRows rows = m_presenter.selectedRows();
    // Finds each folder by the uuid fillMoveToMenu() stored in the action. Entries are neither
    // added nor removed, so folders that came or went need a new filling.
    for (QAction *action : menu->actions())
        action->setEnabled(canMoveRowsTo(rows, action->data().toString()));
}

bool VHItemMenus::canMoveRowsTo(const VHItemRows &rows, const QString &folderUuid) const
{
    // Compares with the folder listed, not with each row's own: while Favorites is listed, the
    // folder an item lives in is left to the planner to judge.
    const QString shown = m_presenter.folder() ? m_presenter.folder()->uuid() : QString();
    return folderUuid != shown && planDropOn(rows, folderUuid).kind == VHSidebarDropPlanner::Drop::MoveItems;
}

void VHItemMenus::fillMoveToMenu(
    QMenu *menu, const VHItemRows &rows, const std::function<VHItemRows()> &target)
{
    menu->clear();
    // Leaves the menu empty, without disabled entries, when the rows cannot be moved at all.
    if (!canMoveRows(rows))
        return;
    for (const VHItemRow &folder : m_folders.dropFolders()) {
        // Folders only: Favorites has its own command.
        if (folder.type() == VHFolderTypeFavorites)
            continue;
        QAction *action = menu->addAction(folder.title());
        action->setObjectName(QStringLiteral("moveTo_%1").arg(folder.uuid()));
        const QString uuid = folder.uuid();
        // Read back by updateSelectionMoveToMenu().
        action->setData(uuid);
        // The planner decides again with the rows of the moment it runs.
        connect(action, &QAction::triggered, this, [this, target, uuid] { dropOn(target(), uuid); });
        action->setEnabled(canMoveRowsTo(rows, uuid));
    }
}
