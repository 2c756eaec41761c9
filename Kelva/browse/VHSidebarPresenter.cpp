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
    const quint64 epoch = m_selection.contentEpoch();
    m_fetcher.fetch([store] { return VHRowLoader::loadFolders(*store); },
                    [this, epoch](const VHItemRows &rows) {
                        m_selection.setRows(rows, epoch);
                        Q_EMIT rowsApplied();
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
