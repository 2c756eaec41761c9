#include "VHSidebarPresenter.h"

#include "VHRowLoader.h"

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
        VHItemRows shown = m_model.rows();
        const bool unique = m_model.rowsUnique();
        const quint64 base = m_model.version();
        const quint64 epoch = m_selection.contentEpoch();
        return VHRowFetcher::Task{
            [store, shown, unique]() mutable {
                VHRowChanges changes = VHRowChanges::compute(shown, unique, VHRowLoader::loadFolders(*store));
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
