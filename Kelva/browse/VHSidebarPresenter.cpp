#include "VHSidebarPresenter.h"

#include "VHDatabase.h"
#include "VHRowLoader.h"
#include "VHRowOrder.h"
#include "VHTypes.h"

#include <QDeadlineTimer>
#include <QUuid>

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

// The row with another title and position; everything else as it was.
VHItemRow withValues(const VHItemRow &row, const QString &title, qint64 sortIndex)
{
    VHItemRow::Source source;
    source.uuid = row.uuid();
    source.title = title;
    source.parentUuid = row.parentUuid();
    source.type = row.type();
    source.sortIndex = sortIndex;
    source.dateCreated = row.dateCreated();
    source.dateModified = row.dateModified();
    source.dateTrashed = row.dateTrashed();
    source.dateFavorited = row.dateFavorited();
    source.childCount = row.childCount();
    source.newItem = row.isNewItem();
    return VHItemRow(source);
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

VHSidebarPresenter::VHSidebarPresenter(VHDatabase &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_selection(m_model)
    , m_commands(store)
{
    connect(&m_selection, &VHRowSelection::selectionChanged, this, &VHSidebarPresenter::selectionChanged);
    connect(&m_commands, &VHFolderCommands::finished, this, &VHSidebarPresenter::writeDone);
}

VHItemRows VHSidebarPresenter::compose(VHItemRows rows, const QList<Pending> &pending,
                                       const std::optional<VHItemRow> &added)
{
    if (added) {
        bool stored = false;
        for (const VHItemRow &row : std::as_const(rows))
            stored = stored || row.uuid() == added->uuid();
        if (!stored)
            rows.append(*added);
    }
    for (const Pending &edit : pending) {
        for (VHItemRow &row : rows) {
            const bool retitle = edit.title && row.uuid() == edit.renamed;
            const auto position = edit.positions.constFind(row.uuid());
            if (!retitle && position == edit.positions.cend())
                continue;
            row = withValues(row, retitle ? *edit.title : row.title(),
                             position != edit.positions.cend() ? *position : row.sortIndex());
        }
    }
    VHRowOrder::sortFolders(rows);
    return rows;
}

void VHSidebarPresenter::showComposed(VHItemRows rows)
{
    m_selection.setRows(compose(std::move(rows), m_pending, m_added), m_selection.contentEpoch());
}

void VHSidebarPresenter::update()
{
    VHDatabase *store = &m_store;
    m_fetcher.fetch([this, store] {
        // The search row is no record of the store: it joins the folders' rows.
        const std::optional<VHItemRow> searchRow = this->searchRow();
        VHItemRows shown = m_model.rows();
        const bool unique = m_model.rowsUnique();
        const quint64 base = m_model.version();
        const quint64 epoch = m_selection.contentEpoch();
        auto trashHasItems = std::make_shared<bool>(false);
        return VHRowFetcher::Task{
            [store, shown, unique, searchRow, pending = m_pending, added = m_added, trashHasItems]() mutable {
                VHItemRows rows = VHRowLoader::loadFolders(*store);
                {
                    std::lock_guard locked(*store);
                    *trashHasItems = !store->isTrashEmpty();
                }
                if (searchRow)
                    rows.append(*searchRow);
                rows = compose(std::move(rows), pending, added);
                VHRowChanges changes = VHRowChanges::compute(shown, unique, rows);
                // Let go of the shown rows before the result is handed over, so the
                // model changing them does not have to copy them first.
                shown = VHItemRows();
                return changes;
            },
            [this, base, epoch, trashHasItems](const VHRowChanges &changes) {
                m_selection.apply(changes, base, epoch);
                selectFirstFolderIfNone();
                Q_EMIT trashHasItemsRead(*trashHasItems);
                Q_EMIT rowsApplied();
            }};
    });
}

void VHSidebarPresenter::selectItemWithUID(const QString &uuid)
{
    m_selection.selectUuid(uuid);
}

void VHSidebarPresenter::selectItemWithUIDOrFirstFolder(const QString &uuid)
{
    m_selection.selectUuid(uuid);
    m_firstFolderFallback = true;
    // Rows a refill in flight replaces may not hold the folder yet.
    if (!m_fetcher.isBusy())
        selectFirstFolderIfNone();
}

void VHSidebarPresenter::selectFirstFolderIfNone()
{
    if (!m_firstFolderFallback || m_model.rowCount() == 0)
        return;
    m_firstFolderFallback = false;
    if (m_selection.selectedRow() >= 0)
        return;
    // The rows are in folder order: the first folder is the first row that is
    // none of the special rows.
    for (int row = 0; row < m_model.rowCount(); ++row) {
        const qint64 type = m_model.rowAt(row).type();
        if (type != VHFolderTypeTrash && type != VHFolderTypeFavorites && type != VHFolderTypeSearchResults) {
            m_selection.selectUuid(m_model.rowAt(row).uuid());
            return;
        }
    }
}

std::optional<VHItemRow> VHSidebarPresenter::selectedFolder() const
{
    const int row = m_selection.selectedRow();
    if (row < 0)
        return std::nullopt;
    return m_model.rowAt(row);
}

std::optional<VHItemRow> VHSidebarPresenter::searchRow() const
{
    if (m_searchUuid.isEmpty())
        return std::nullopt;
    VHItemRow::Source source;
    source.uuid = m_searchUuid;
    source.title = tr("Search results");
    source.type = VHFolderTypeSearchResults;
    return VHItemRow(source);
}

void VHSidebarPresenter::followSearchText(const QString &text)
{
    if (text.isEmpty()) {
        if (!m_remembered.isEmpty())
            m_selection.selectUuid(m_remembered, false);
        if (m_searchUuid.isEmpty())
            return;
        // The row goes at once, after the folder before it was selected again
        // (the list never lists nothing in between), and the rebuild asked
        // for reads the folders without it.
        const QString searchUuid = std::exchange(m_searchUuid, QString());
        VHItemRows rows = m_model.rows();
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                       [&](const VHItemRow &row) { return row.uuid() == searchUuid; }),
            rows.end());
        showComposed(std::move(rows));
        update();
        return;
    }
    if (const std::optional<VHItemRow> folder = selectedFolder();
        folder && folder->type() != VHFolderTypeSearchResults)
        m_remembered = folder->uuid();
    if (!m_searchUuid.isEmpty())
        return;
    m_searchUuid = newUuid();
    // The row joins the rows shown at once and is selected, so the item list
    // lists the matches from the first key on, instead of after every folder
    // was read again. The rebuild asked for keeps it, and drops a rebuild in
    // flight, which read the rows without it.
    VHItemRows rows = m_model.rows();
    rows.append(*searchRow());
    showComposed(std::move(rows));
    m_selection.selectUuid(m_searchUuid);
    update();
}

// ---------------------------------------------------------------------------
// Folder editing

QList<VHSidebarPresenter::FolderType> VHSidebarPresenter::folderTypes()
{
    return {
        {VHFolderTypeWebLogins, tr("Web Logins"), VHItemRow::folderImageName(VHFolderTypeWebLogins)},
        {VHFolderTypeWallet, tr("Wallet"), VHItemRow::folderImageName(VHFolderTypeWallet)},
        {VHFolderTypeAccounts, tr("Accounts"), VHItemRow::folderImageName(VHFolderTypeAccounts)},
        {VHFolderTypeOther, tr("Other"), VHItemRow::folderImageName(VHFolderTypeOther)},
        {VHFolderTypeNotes, tr("Notes"), VHItemRow::folderImageName(VHFolderTypeNotes)},
        {VHFolderTypePictures, tr("Pictures"), VHItemRow::folderImageName(VHFolderTypePictures)},
        {VHFolderTypeDocuments, tr("Documents"), VHItemRow::folderImageName(VHFolderTypeDocuments)},
    };
}

bool VHSidebarPresenter::isRenamable(qint64 folderType)
{
    return vhIsItemFolderType(folderType);
}

bool VHSidebarPresenter::isDeletable(qint64 folderType)
{
    return vhIsItemFolderType(folderType);
}

QString VHSidebarPresenter::uncommittedFolderUuid() const
{
    return m_added && !m_addedCommitted ? m_added->uuid() : QString();
}

QString VHSidebarPresenter::addFolder(qint64 type, const QString &label)
{
    // One folder is added at a time: one that was never committed goes.
    if (!uncommittedFolderUuid().isEmpty())
        m_added.reset();
    else
        m_selectedBeforeAdd = m_selection.selectedUuid();
    VHItemRows rows = m_model.rows();
    rows.removeIf([this](const VHItemRow &row) { return row.uuid() == uncommittedFolderUuid(); });
    // Placed after every folder, before Trash (which sorts last anyway).
    qint64 last = -1;
    for (const VHItemRow &row : std::as_const(rows)) {
        if (row.type() != VHFolderTypeTrash && row.type() != VHFolderTypeSearchResults)
            last = std::max(last, row.sortIndex());
    }
    VHItemRow::Source source;
    source.uuid = newUuid();
    source.title = label;
    source.type = type;
    source.sortIndex = last + 1;
    source.dateCreated = source.dateModified = VHItem::now();
    source.newItem = true;
    m_added = VHItemRow(source);
    m_addedCommitted = false;
    showComposed(rows);
    m_selection.selectUuid(source.uuid);
    Q_EMIT editRequested(source.uuid);
    return source.uuid;
}

void VHSidebarPresenter::commitTitle(const QString &uuid, const QString &text)
{
    const int row = m_model.rowOfUuid(uuid);
    if (row < 0 || !isRenamable(m_model.rowAt(row).type()))
        return;
    const bool adding = uuid == uncommittedFolderUuid();
    // An unchanged title of a stored folder saves nothing; a folder being added
    // is saved with whatever title it has, its first.
    if (!adding && m_model.rowAt(row).title() == text)
        return;
    if (adding)
        m_addedCommitted = true;
    saveOrder(VHSidebarDropPlanner::renumbered(m_model.rows()), uuid, text);
}

void VHSidebarPresenter::cancelEdit(const QString &uuid)
{
    if (uuid.isEmpty() || uuid != uncommittedFolderUuid())
        return;
    m_added.reset();
    // The folder selected before the new one was added is selected again,
    // rather than the new row's neighbour (Trash).
    const QString before = std::exchange(m_selectedBeforeAdd, QString());
    if (!before.isEmpty() && m_model.rowOfUuid(before) >= 0)
        m_selection.selectUuid(before, false);
    VHItemRows rows = m_model.rows();
    rows.removeIf([&uuid](const VHItemRow &row) { return row.uuid() == uuid; });
    showComposed(rows);
}

void VHSidebarPresenter::saveOrder(const VHSidebarDropPlanner::FolderPositions &order, const QString &renamed,
                                   const std::optional<QString> &title)
{
    VHItemPtr created;
    if (m_added && m_addedCommitted && !m_addedTicket) {
        created = VHItem::create();
        created->setUuid(m_added->uuid());
        created->setType(m_added->type());
        created->setTitle(m_added->title());
        created->setSortIndex(m_added->sortIndex());
        created->setDateCreated(m_added->dateCreated());
        created->setDateModified(m_added->dateModified());
    }
    Pending edit;
    for (const VHSidebarDropPlanner::FolderPosition &position : order)
        edit.positions.insert(position.uuid, position.sortIndex);
    // A folder still being named is in no write: it keeps its new place itself.
    if (m_added && !created && edit.positions.contains(m_added->uuid()))
        m_added = withValues(*m_added, m_added->title(), edit.positions.value(m_added->uuid()));
    edit.renamed = renamed;
    edit.title = title;
    edit.ticket = m_commands.saveFolders(order, renamed, title, created);
    if (created)
        m_addedTicket = edit.ticket;
    m_pending.append(edit);
    showComposed(m_model.rows());
}

void VHSidebarPresenter::deleteFolder(const QString &uuid)
{
    if (uuid == uncommittedFolderUuid()) {
        cancelEdit(uuid);
        return;
    }
    const int row = m_model.rowOfUuid(uuid);
    if (row < 0 || !isDeletable(m_model.rowAt(row).type()))
        return;
    m_commands.deleteFolder(uuid);
}

void VHSidebarPresenter::emptyTrash()
{
    m_commands.emptyTrash();
}

VHItemRows VHSidebarPresenter::dropFolders() const
{
    VHItemRows folders;
    for (const VHItemRow &row : m_model.rows()) {
        if ((row.type() == VHFolderTypeFavorites || VHSidebarDropPlanner::canDrag(row)) && !row.isNewItem())
            folders.append(row);
    }
    return folders;
}

void VHSidebarPresenter::performDrop(const VHSidebarDropPlanner::Drop &drop)
{
    using Drop = VHSidebarDropPlanner::Drop;
    switch (drop.kind) {
    case Drop::Refuse:
        return;
    case Drop::ReorderFolder:
        saveOrder(drop.order, QString(), std::nullopt);
        return;
    case Drop::TrashItems:
        // Items trashed together carry one stamp.
        m_commands.trashItems(drop.uuids, VHItem::now());
        return;
    case Drop::FavorItems:
        m_commands.favorItems(drop.uuids, VHItem::now());
        return;
    case Drop::MoveItems:
        m_commands.moveItems(drop.uuids, drop.targetUuid);
        return;
    }
}

void VHSidebarPresenter::writeDone(const VHFolderCommands::Result &result)
{
    m_pending.removeIf([&result](const Pending &edit) { return edit.ticket == result.ticket; });
    if (m_addedTicket && m_addedTicket == result.ticket) {
        m_added.reset();
        m_addedCommitted = false;
        m_addedTicket = 0;
    }
    if (result.changed || !result.ok || result.kind == VHFolderCommands::Kind::SaveFolders)
        update();
    Q_EMIT writeFinished(result);
}

bool VHSidebarPresenter::waitIdle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!m_commands.isBusy() && !m_fetcher.isBusy())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return !m_commands.isBusy() && !m_fetcher.isBusy();
}
