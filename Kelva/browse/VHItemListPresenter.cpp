#include "VHItemListPresenter.h"

#include "VHRowLoader.h"
#include "VHTypes.h"

#include <QRegularExpression>
#include <QUrl>

VHItemListPresenter::VHItemListPresenter(VHDatabase &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_selection(m_model)
{
    connect(&m_selection, &VHRowSelection::selectionChanged, this, &VHItemListPresenter::selectionChanged);
}

bool VHItemListPresenter::setFolder(const std::optional<VHItemRow> &folder)
{
    const bool other = m_folder.has_value() != folder.has_value()
                       || (folder && (m_folder->uuid() != folder->uuid() || m_folder->type() != folder->type()));
    m_folder = folder;
    // Items leave the Trash by Restore, not by a drag.
    m_model.setDragEnabled(!folder || folder->type() != VHFolderTypeTrash);
    if (!other)
        return false;
    m_selection.newContent();
    update();
    return true;
}

void VHItemListPresenter::setSearchString(const QString &text)
{
    m_searchString = text;
}

void VHItemListPresenter::setSorting(qint64 sorting, bool descending)
{
    if (sorting == m_sorting && descending == m_descending)
        return;
    m_sorting = sorting;
    m_descending = descending;
    update();
}

void VHItemListPresenter::update()
{
    VHDatabase *store = &m_store;
    m_fetcher.fetch([this, store] {
        const QString uuid = m_folder ? m_folder->uuid() : QString();
        const qint64 type = m_folder ? m_folder->type() : 0;
        const qint64 sorting = m_sorting;
        const bool descending = m_descending;
        const QString search = m_searchString;
        VHItemRows shown = m_model.rows();
        const bool unique = m_model.rowsUnique();
        const quint64 base = m_model.version();
        const quint64 epoch = m_selection.contentEpoch();
        return VHRowFetcher::Task{
            [store, uuid, type, sorting, descending, search, shown, unique]() mutable {
                VHRowChanges changes = VHRowChanges::compute(
                    shown, unique,
                    type == VHFolderTypeSearchResults
                        ? VHRowLoader::searchItems(*store, search, sorting, descending)
                        : VHRowLoader::loadItems(*store, uuid, type, sorting, descending));
                // Let go of the shown rows before the result is handed over, so the
                // model changing them does not have to copy them first.
                shown = VHItemRows();
                return changes;
            },
            [this, base, epoch, type](const VHRowChanges &changes) {
                Q_EMIT rowsAboutToBeApplied();
                m_selection.apply(changes, base, epoch);
                // A search with one hit shows that hit at once.
                if (type == VHFolderTypeSearchResults && m_model.rowCount() == 1 && m_selection.selectedRow() < 0)
                    m_selection.selectUuid(m_model.rowAt(0).uuid());
                Q_EMIT rowsApplied();
            }};
    });
}

void VHItemListPresenter::selectItemWithUID(const QString &uuid)
{
    m_selection.selectUuid(uuid);
}

std::optional<VHItemRow> VHItemListPresenter::selectedRow() const
{
    const int row = m_selection.selectedRow();
    if (row < 0)
        return std::nullopt;
    return m_model.rowAt(row);
}

VHItemRows VHItemListPresenter::selectedRows() const
{
    VHItemRows rows;
    for (const int row : m_selection.selectedRows())
        rows.append(m_model.rowAt(row));
    return rows;
}

QString VHItemListPresenter::placeholderText() const
{
    if (!m_folder)
        return tr("No [selection]");
    if (m_model.rowCount() > 0)
        return {};
    switch (m_folder->type()) {
    case VHFolderTypeTrash:
        return tr("Trash is [empty]");
    case VHFolderTypeSearchResults:
        return tr("No [matches] found");
    case VHFolderTypeFavorites:
        return tr("No [items]");
    case VHFolderTypePictures:
        return tr("Click on the [+] button\nto add a [new album]");
    case VHFolderTypeDocuments:
        return tr("Click on the [+] button\nto add a [new folder]");
    case VHFolderTypeNotes:
        return tr("Click on the [+] button\nto add a [new note]");
    default:
        return tr("Click on the [+] button\nto add a [new item]");
    }
}

QUrl VHItemListPresenter::autoLoginURL(const VHItemRow &row)
{
    if (row.type() != VHItemTypeWebLogin || row.url().isEmpty())
        return {};
    const QString text = row.url() + QStringLiteral("#KelvaAutoLogin=%1").arg(row.uuid());
    // "bank.com:8443/login" is a host and a port, not the scheme "bank.com".
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?!\\d)"));
    if (scheme.match(text).hasMatch())
        return QUrl(text);
    return QUrl(QStringLiteral("http://%1").arg(text));
}

bool VHItemListPresenter::canAddItems() const
{
    if (!m_folder)
        return false;
    const qint64 type = m_folder->type();
    return type != VHFolderTypeTrash && type != VHFolderTypeFavorites && type != VHFolderTypeSearchResults;
}
