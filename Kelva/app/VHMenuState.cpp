/*
 * Gathers what the menus may offer from the browse state, the panes and the settings, and routes
 * Rename by keyboard focus. apply() fills one State and hands it over in a single call at its end.
 * canRename() and rename() test focus in the same order, folders, attachments, then items, so the
 * enabled entry and the command address the same list.
 */
#include "VHMenuState.h"

#include "Defaults.h"
#include "VHBrowseState.h"
#include "VHDetailView.h"
#include "VHFileView.h"
#include "VHItemMenus.h"
#include "VHItemRenamer.h"
#include "VHItemView.h"
#include "VHSettingsKeys.h"
#include "VHSidebarView.h"
#include "VHTypes.h"
#include "VHWindowMenus.h"

#include <QAbstractItemView>
#include <QApplication>

// Copying Panes copies its references, so the views, browse state and defaults must outlive this
// object.
VHMenuState::VHMenuState(const Panes &panes)
    : m_panes(panes)
{
}

bool VHMenuState::folderListHasFocus() const
{
    return isInFolderList(QApplication::focusWidget());
}

bool VHMenuState::isInFolderList(const QWidget *widget) const
{
    const QWidget *list = m_panes.sidebar.tableView();
    // Focus may sit on a child of the list, such as its viewport or an inline editor, so
    // descendants count too. A null widget, when nothing has focus, gives false.
    return widget && list && (widget == list || list->isAncestorOf(widget));
}

bool VHMenuState::attachmentListHasFocus() const
{
    const VHFileView *files = m_panes.detail.fileView();
    const QAbstractItemView *list = files ? files->activeView() : nullptr;
    const QWidget *focus = QApplication::focusWidget();
    return focus && list && list->isVisible() && (focus == list || list->isAncestorOf(focus));
}

bool VHMenuState::canRename() const
{
    if (folderListHasFocus())
        return m_panes.sidebar.canRenameFolder();
    // A true result also proves that fileView() is not null, which the next call relies on.
    if (attachmentListHasFocus())
        return m_panes.detail.fileView()->canRenameAttachment();
    return m_panes.list.renamer().canRenameItem();
}

void VHMenuState::rename()
{
    // The list that has the keyboard: folders, attachments, else items.
    if (folderListHasFocus()) {
        if (m_panes.sidebar.canRenameFolder())
            m_panes.sidebar.editTitle(m_panes.state.folder().uuid);
    } else if (attachmentListHasFocus()) {
        m_panes.detail.fileView()->renameAttachment();
    } else if (m_panes.list.renamer().canRenameItem()) {
        m_panes.list.renamer().editTitle(m_panes.state.selectedItem());
    }
}

void VHMenuState::apply(VHWindowMenus &menus) const
{
    VHWindowMenus::State state;
    // Both callbacks must be set: calling an empty std::function throws.
    state.locked = m_panes.locked();
    state.assistantShown = m_panes.assistantShown();
    const VHBrowseState::Edit edit = m_panes.state.edit();
    state.editing = edit.editing;
    state.hasItem = !edit.item.isEmpty();
    // With no item selected the trashed flag is forced to false, whatever the edit state carries.
    state.itemTrashed = state.hasItem && edit.trashed;
    state.concealPasswords = m_panes.defaults.boolValue(VHSettingsKeys::ConcealPasswords);
    state.exchangeAvailable = m_exchangeAvailable;
    state.canAddItem = m_panes.list.canAddItem();
    state.canRename = canRename();
    state.canMoveToTrash = m_panes.list.canMoveToTrash();
    state.canMoveItems = m_panes.list.menus().canMoveSelection();
    // Move To's entries read as they would act now, before the menu is opened.
    m_panes.list.menus().updateSelectionMoveToMenu(menus.moveToMenu());
    state.canRestore = m_panes.list.canRestore();
    state.canEmptyTrash = m_panes.state.folder().type == VHFolderTypeTrash && m_panes.state.trashHasItems();
    state.sorting = m_panes.state.sortKey();
    state.sortDescending = m_panes.state.sortDescending();
    menus.apply(state);
}
