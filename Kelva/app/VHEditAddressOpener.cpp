#include "VHEditAddressOpener.h"

#include "VHBrowseState.h"
#include "VHDatabase.h"
#include "VHDetailView.h"
#include "VHItemView.h"
#include "VHSidebarView.h"

#include <mutex>

VHEditAddressOpener::VHEditAddressOpener(const Panes &panes)
    : m_panes(panes)
{
}

void VHEditAddressOpener::open(const QString &uuid)
{
    m_panes.state.setEditAddress(uuid);
    if (uuid.isEmpty() || !selectForEditing(uuid))
        return;
    // Already selected: no selection change will come to apply the edit mark.
    if (!m_panes.state.editing())
        m_panes.detail.update();
    // Already open for editing: the mark has nothing left to do, and left behind
    // it would open the item for editing again at a refresh after the save.
    else if (m_panes.state.isBeingEdited(uuid))
        m_panes.state.markEditWhenShown(false);
}

bool VHEditAddressOpener::selectForEditing(const QString &uuid)
{
    VHDatabase &store = m_panes.store;
    VHItemPtr item;
    QString parent;
    {
        std::lock_guard locked(store);
        item = store.itemWithUID(uuid);
        if (item && item->parentItem())
            parent = item->parentItem()->uuid();
    }
    m_panes.state.markEditWhenShown(item != nullptr);
    if (!item)
        return false;
    if (!parent.isEmpty())
        m_panes.sidebar.selectItemWithUID(parent);
    m_panes.list.selectItemWithUID(item->uuid());
    return true;
}

bool VHEditAddressOpener::reopenAtUnlock()
{
    const QString uuid = m_panes.state.takeEditAddressAtUnlock();
    if (uuid.isEmpty())
        return false;
    selectForEditing(uuid);
    return true;
}

void VHEditAddressOpener::selectionChanged()
{
    // An item an address asked to edit is selected only once the list's rows
    // have arrived: the edit mark applies now.
    if (m_panes.state.editsWhenShown(m_panes.state.selectedItem()) && !m_panes.state.editing())
        m_panes.detail.update();
}
