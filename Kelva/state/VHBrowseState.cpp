/*
 * Holds the values the panes share and signals changes to them. Setters store the value before
 * they emit, so a slot that reads the state back sees the new one. The edit, the unsaved flag and
 * the new item share editChanged(), while the edit address changes without a signal. An offered
 * item goes straight to m_newItem or by way of the waiting slot, and leaves once a write names it
 * or a caller clears it.
 */
#include "VHBrowseState.h"

#include "VHItemData.h"

#include <utility>

VHBrowseState::VHBrowseState(QObject *parent)
    : QObject(parent)
{
}

void VHBrowseState::setFolder(const Folder &folder)
{
    if (folder == m_folder)
        return;
    m_folder = folder;
    Q_EMIT folderChanged();
}

void VHBrowseState::setSelectedItem(const QString &uuid)
{
    if (uuid == m_selectedItem)
        return;
    m_selectedItem = uuid;
    Q_EMIT selectionChanged();
}

void VHBrowseState::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
}

void VHBrowseState::setSort(VHSortKey key, bool descending)
{
    if (key == m_sortKey && descending == m_sortDescending)
        return;
    m_sortKey = key;
    m_sortDescending = descending;
    Q_EMIT sortChanged();
}

void VHBrowseState::setEditAddress(const QString &uuid)
{
    m_editAddress = {uuid, !uuid.isEmpty(), false};
}

QString VHBrowseState::takeEditAddressAtUnlock()
{
    if (!m_editAddress.afterUnlock)
        return {};
    // Only the waiting mark goes; the uuid stays, because markEditWhenShown() and editsWhenShown()
    // still need it.
    m_editAddress.afterUnlock = false;
    return m_editAddress.uuid;
}

void VHBrowseState::markEditWhenShown(bool on)
{
    m_editAddress.whenShown = on && !m_editAddress.uuid.isEmpty();
}

bool VHBrowseState::editsWhenShown(const QString &uuid) const
{
    return m_editAddress.whenShown && !uuid.isEmpty()
           && uuid.compare(m_editAddress.uuid, Qt::CaseInsensitive) == 0;
}

bool VHBrowseState::takeEditWhenShown(const QString &uuid)
{
    if (!editsWhenShown(uuid))
        return false;
    m_editAddress.whenShown = false;
    return true;
}

void VHBrowseState::setTrashHasItems(bool on)
{
    if (on == m_trashHasItems)
        return;
    m_trashHasItems = on;
    Q_EMIT trashChanged();
}

void VHBrowseState::setEdit(const Edit &edit)
{
    if (edit == m_edit)
        return;
    m_edit = edit;
    Q_EMIT editChanged();
}

bool VHBrowseState::isBeingEdited(const QString &uuid) const
{
    return m_edit.editing && !uuid.isEmpty() && uuid.compare(m_edit.item, Qt::CaseInsensitive) == 0;
}

void VHBrowseState::setNewItem(const NewItem &item)
{
    if (item == m_newItem)
        return;
    m_newItem = item;
    Q_EMIT editChanged();
}

void VHBrowseState::setUnsavedChanges(bool on)
{
    if (on == m_unsavedChanges)
        return;
    m_unsavedChanges = on;
    Q_EMIT editChanged();
}

void VHBrowseState::offerNewItem(const NewItem &item)
{
    if (!m_unsavedChanges) {
        // An item that was still waiting gives way to this newer offer and must not be admitted
        // later.
        m_waitingNewItem = {};
        setNewItem(item);
        return;
    }
    m_waitingNewItem = item;
    Q_EMIT newItemWaiting();
}

void VHBrowseState::admitWaitingNewItem()
{
    // The exchange empties the waiting slot before setNewItem() emits, so a slot that looks finds
    // nothing waiting.
    if (!m_waitingNewItem.isNull())
        setNewItem(std::exchange(m_waitingNewItem, {}));
}

bool VHBrowseState::isNewItem(const QString &uuid) const
{
    return !m_newItem.isNull() && uuid.compare(m_newItem.uuid, Qt::CaseInsensitive) == 0;
}

void VHBrowseState::announceStoreWritten(const QStringList &uuids, const QObject *writer)
{
    // Worked out before the signal, since a slot may change m_newItem while it handles the write.
    const bool stored = writeStored(uuids, m_newItem.uuid);
    Q_EMIT storeWritten(uuids, writer);
    if (stored)
        clearNewItem();
}

bool VHBrowseState::writeStored(const QStringList &uuids, const QString &uuid)
{
    // The empty check keeps a null new item from matching an empty string in the list.
    return !uuid.isEmpty() && uuids.contains(uuid, Qt::CaseInsensitive);
}

VHItemPtr VHBrowseState::NewItem::record(const VHItemPtr &folder) const
{
    VHItemPtr item = VHItem::itemWithTitle(title, type);
    if (!uuid.isEmpty())
        item->setUuid(uuid);
    item->setParentItem(folder);
    QJsonObject fields;
    VHItemData::addStartingFields(type, fields);
    // A type without starting fields gets no data object set here.
    if (!fields.isEmpty())
        item->setData(QJsonObject{{VHItemData::Fields, fields}});
    item->setNewItem(true);
    return item;
}
