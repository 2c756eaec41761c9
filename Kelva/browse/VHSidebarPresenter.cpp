#include "VHSidebarPresenter.h"

#include "VHRowLoader.h"
#include "VHRowOrder.h"
#include "VHTypes.h"

#include <QUuid>

VHSidebarPresenter::VHSidebarPresenter(VHDatabase &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_selection(m_model)
{
    connect(&m_selection, &VHRowSelection::selectionChanged, this, &VHSidebarPresenter::selectionChanged);
}

void VHSidebarPresenter::update()
{
    VHDatabase *store = &m_store;
    m_fetcher.fetch([this, store] {
        // The search row is no record of the store: it joins the folders' rows.
        std::optional<VHItemRow> searchRow;
        if (!m_searchUuid.isEmpty()) {
            VHItemRow::Source source;
            source.uuid = m_searchUuid;
            source.title = tr("Search results");
            source.type = VHFolderTypeSearchResults;
            searchRow = VHItemRow(source);
        }
        VHItemRows shown = m_model.rows();
        const bool unique = m_model.rowsUnique();
        const quint64 base = m_model.version();
        const quint64 epoch = m_selection.contentEpoch();
        return VHRowFetcher::Task{
            [store, shown, unique, searchRow]() mutable {
                VHItemRows rows = VHRowLoader::loadFolders(*store);
                if (searchRow) {
                    rows.append(*searchRow);
                    VHRowOrder::sortFolders(rows);
                }
                VHRowChanges changes = VHRowChanges::compute(shown, unique, rows);
                // Let go of the shown rows before the result is handed over, so the
                // model changing them does not have to copy them first.
                shown = VHItemRows();
                return changes;
            },
            [this, base, epoch](const VHRowChanges &changes) {
                m_selection.apply(changes, base, epoch);
                Q_EMIT rowsApplied();
            }};
    });
}

void VHSidebarPresenter::selectItemWithUID(const QString &uuid)
{
    m_selection.selectUuid(uuid);
}

std::optional<VHItemRow> VHSidebarPresenter::selectedFolder() const
{
    const int row = m_selection.selectedRow();
    if (row < 0)
        return std::nullopt;
    return m_model.rowAt(row);
}

void VHSidebarPresenter::setSearchText(const QString &text)
{
    if (text.isEmpty()) {
        const bool searching = !m_searchUuid.isEmpty();
        m_searchText.clear();
        m_searchUuid.clear();
        if (!m_remembered.isEmpty())
            m_selection.selectUuid(m_remembered, false);
        if (searching)
            update();
        return;
    }
    if (const std::optional<VHItemRow> folder = selectedFolder();
        folder && folder->type() != VHFolderTypeSearchResults)
        m_remembered = folder->uuid();
    m_searchText = text;
    if (!m_searchUuid.isEmpty()) {
        Q_EMIT searchChanged();
        return;
    }
    m_searchUuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    update();
    m_selection.selectUuid(m_searchUuid);
}
