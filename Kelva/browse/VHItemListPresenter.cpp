#include "VHItemListPresenter.h"

#include "VHRowIndex.h"
#include "VHTypes.h"

#include "VHRowOrder.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <limits>

VHItemListPresenter::VHItemListPresenter(VHDatabase &store, QObject *parent)
    : QObject(parent)
    , m_index(std::make_shared<VHRowIndex>(store))
    , m_selection(m_model)
{
    connect(&m_selection, &VHRowSelection::selectionChanged, this, &VHItemListPresenter::selectionChanged);
    m_retitleRefill.setSingleShot(true);
    m_retitleRefill.setInterval(250);
    connect(&m_retitleRefill, &QTimer::timeout, this, &VHItemListPresenter::update);
}

bool VHItemListPresenter::setFolder(const std::optional<VHItemRow> &folder)
{
    const bool other = m_folder.has_value() != folder.has_value()
                       || (folder && (m_folder->uuid() != folder->uuid() || m_folder->type() != folder->type()));
    m_folder = folder;
    // Items leave the Trash by Restore, not by a drag.
    m_model.setDragEnabled(!folder || folder->type() != VHFolderTypeTrash);
    m_model.setTitlesEditable(canEditTitles());
    if (!other)
        return false;
    // An item being named belongs to the folder it was added to.
    if (!uncommittedItemUuid().isEmpty())
        m_added.reset();
    m_selection.newContent();
    update();
    return true;
}

bool VHItemListPresenter::listsSearch() const
{
    return m_folder && m_folder->type() == VHFolderTypeSearchResults;
}

void VHItemListPresenter::setSorting(VHSortKey sorting, bool descending)
{
    if (sorting == m_sorting && descending == m_descending)
        return;
    m_sorting = sorting;
    m_descending = descending;
    update();
}

void VHItemListPresenter::update()
{
    m_retitleRefill.stop();
    m_fetcher.fetch([this] {
        const QString uuid = m_folder ? m_folder->uuid() : QString();
        const qint64 type = m_folder ? m_folder->type() : 0;
        const VHSortKey sorting = m_sorting;
        const bool descending = m_descending;
        const QString search = m_searchText ? m_searchText() : QString();
        const QHash<QString, QString> titles = m_titles;
        const VHItemRows unstored = unstoredRows();
        VHItemRows shown = m_model.rows();
        const bool unique = m_model.rowsUnique();
        const quint64 base = m_model.version();
        const quint64 epoch = m_selection.contentEpoch();
        const VHRowFetcher::Superseded superseded = m_fetcher.superseded();
        // The first screen goes ahead only where the list shows none of this
        // folder yet, and where no edit lies over the rows: whatever it shows
        // the whole list shows at its top.
        VHRowFetcher::Publish publish;
        if (type != VHFolderTypeSearchResults && titles.isEmpty() && unstored.isEmpty()
            && (shown.isEmpty() || m_selection.shownEpoch() != epoch))
            publish = m_fetcher.publisher();
        // The model's version once the first screen is in, which the rest is
        // worked out from; both run on this thread.
        auto firstShown = std::make_shared<std::optional<quint64>>();
        return VHRowFetcher::Task{
            [index = m_index, uuid, type, sorting, descending, search, titles, unstored, shown, shownUnique = unique,
             superseded, publish, firstScreenRows = m_firstScreenRows]() mutable {
                // A search a newer keystroke replaced gives up at once: its
                // result would never show.
                const VHRowIndex::ContentsPtr contents = index->contents();
                if (superseded())
                    return VHRowChanges();
                VHItemRows rows;
                if (type == VHFolderTypeSearchResults) {
                    std::optional<VHItemRows> found = VHRowIndex::search(*contents, search, superseded);
                    if (!found)
                        return VHRowChanges();
                    rows = std::move(*found);
                    VHRowOrder::sortItems(rows, sorting, descending);
                } else {
                    VHRowIndex::FirstRows first{};
                    if (publish) {
                        first.count = firstScreenRows;
                        first.take = [&](const VHItemRows &top) {
                            if (superseded())
                                return;
                            VHRowChanges toTop = VHRowChanges::compute(shown, shownUnique, top);
                            shownUnique = toTop.rowsUnique();
                            shown = top;
                            publish(std::move(toTop));
                        };
                    }
                    rows = index->sortedFolderItems(contents, uuid, type, sorting, descending, first);
                }
                if (!titles.isEmpty() || !unstored.isEmpty()) {
                    rows = compose(std::move(rows), titles, unstored, uuid);
                    VHRowOrder::sortItems(rows, sorting, descending);
                }
                if (superseded())
                    return VHRowChanges();
                VHRowChanges changes = VHRowChanges::compute(shown, shownUnique, rows);
                // Let go of the shown rows before the result is handed over, so the
                // model changing them does not have to copy them first.
                shown = VHItemRows();
                return changes;
            },
            [this, base, epoch, type, firstShown](const VHRowChanges &changes) {
                Q_EMIT rowsAboutToBeApplied();
                m_selection.apply(changes, firstShown->value_or(base), epoch);
                // A search with one hit shows that hit at once.
                if (type == VHFolderTypeSearchResults && m_model.rowCount() == 1 && m_selection.selectedRow() < 0)
                    m_selection.selectUuid(m_model.rowAt(0).uuid());
                Q_EMIT rowsApplied();
            },
            [this, base, epoch, firstShown](const VHRowChanges &changes) {
                Q_EMIT rowsAboutToBeApplied();
                // The rest is worked out from the first screen, so it fits the
                // version these changes make of `base`; when the model moved
                // on from `base` meanwhile, no version fits, and the rest is
                // worked out again from what the model holds.
                const quint64 before = m_model.version();
                m_selection.apply(changes, base, epoch);
                *firstShown = before == base ? base + (changes.kind() == VHRowChanges::Kind::None ? 0 : 1)
                                             : std::numeric_limits<quint64>::max();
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

// ---------------------------------------------------------------------------
// Titles edited in the rows

bool VHItemListPresenter::canEditTitles() const
{
    // Items in the Trash are read, not changed; a search lists items of every
    // folder, which are renamed where they live.
    return m_folder && m_folder->type() != VHFolderTypeTrash && m_folder->type() != VHFolderTypeSearchResults;
}

VHItemRows VHItemListPresenter::compose(VHItemRows rows, const QHash<QString, QString> &titles,
                                        const VHItemRows &unstored, const QString &folderUuid)
{
    // Once stored, the store's row stands for it.
    QSet<QString> unlisted;
    for (const VHItemRow &row : unstored)
        unlisted.insert(row.uuid());
    for (VHItemRow &row : rows) {
        if (!unlisted.isEmpty())
            unlisted.remove(row.uuid());
        if (const auto title = titles.constFind(row.uuid()); title != titles.cend() && *title != row.title())
            row = row.withTitle(*title);
    }
    for (const VHItemRow &row : unstored) {
        if (row.parentUuid() != folderUuid || !unlisted.remove(row.uuid()))
            continue;
        const auto title = titles.constFind(row.uuid());
        rows.append(title != titles.cend() ? row.withTitle(*title) : row);
    }
    return rows;
}

VHItemRows VHItemListPresenter::unstoredRows() const
{
    VHItemRows rows;
    if (m_added)
        rows.append(*m_added);
    if (m_unsaved)
        rows.append(*m_unsaved);
    return rows;
}

void VHItemListPresenter::showComposed()
{
    // In place, without sorting on this thread: the refill asked for next puts
    // the rows in order (and drops whatever a refill in flight read before).
    m_selection.setRows(compose(m_model.rows(), m_titles, unstoredRows(), m_folder ? m_folder->uuid() : QString()),
                        m_selection.contentEpoch());
    update();
}

QString VHItemListPresenter::addItem(qint64 type, const QString &title)
{
    if (!canAddItems())
        return {};
    // One item is added at a time: one that was never committed goes.
    const QString previous = uncommittedItemUuid();
    if (!previous.isEmpty()) {
        m_added.reset();
        VHItemRows rows = m_model.rows();
        rows.removeIf([&previous](const VHItemRow &row) { return row.uuid() == previous; });
        m_selection.setRows(rows, m_selection.contentEpoch());
    }
    VHItemRow::Source source;
    source.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    source.title = title;
    source.type = type;
    source.parentUuid = m_folder->uuid();
    source.dateCreated = source.dateModified = VHItem::now();
    source.newItem = true;
    m_added = VHItemRow(source);
    m_addedCommitted = false;
    showComposed();
    m_selection.selectUuid(source.uuid);
    return source.uuid;
}

QString VHItemListPresenter::uncommittedItemUuid() const
{
    return m_added && !m_addedCommitted ? m_added->uuid() : QString();
}

std::optional<VHItemCommands::TitleSave> VHItemListPresenter::commitTitle(const QString &uuid, const QString &text)
{
    const int row = m_model.rowOfUuid(uuid);
    if (row < 0)
        return std::nullopt;
    const bool adding = uuid == uncommittedItemUuid();
    // An unchanged title of a stored item writes nothing; an item being added is
    // saved with whatever title it has, its first.
    if (!adding && m_titles.value(uuid, m_model.rowAt(row).title()) == text)
        return std::nullopt;
    VHItemCommands::TitleSave save;
    save.uuid = uuid;
    save.title = text;
    if (adding) {
        m_addedCommitted = true;
        save.create = true;
        save.folderUuid = m_added->parentUuid();
        save.type = m_added->type();
    }
    m_titles.insert(uuid, text);
    showComposed();
    return save;
}

void VHItemListPresenter::cancelEdit(const QString &uuid)
{
    if (uuid.isEmpty() || uuid != uncommittedItemUuid())
        return;
    m_added.reset();
    dropListedRow(uuid, false);
}

void VHItemListPresenter::dropUnsavedItem(const QString &uuid)
{
    if (m_unsaved && m_unsaved->uuid() == uuid)
        m_unsaved.reset();
    dropListedRow(uuid, true);
}

void VHItemListPresenter::dropListedRow(const QString &uuid, bool onlyNew)
{
    const int row = m_model.rowOfUuid(uuid);
    if (row < 0 || (onlyNew && !m_model.rowAt(row).isNewItem()))
        return;
    // The one row goes in place. Copying and comparing the whole list held
    // the GUI thread 100 ms and more in a folder of 50,000; and nothing else
    // changed, so no refill is needed, nor the one that waited to sort a title
    // typed in the row. A refill in flight was asked for with the row in it:
    // a new one leaves it out.
    if (!m_fetcher.isBusy()) {
        Q_EMIT rowsAboutToBeApplied();
        if (m_selection.dropRow(row)) {
            m_retitleRefill.stop();
            Q_EMIT rowsApplied();
            return;
        }
        Q_EMIT rowsApplied();
    }
    VHItemRows rows = m_model.rows();
    rows.removeAt(row);
    m_selection.setRows(rows, m_selection.contentEpoch());
    update();
}

void VHItemListPresenter::setUnsavedItem(const std::optional<VHItemRow> &row)
{
    if (row == m_unsaved)
        return;
    const bool retitled = row && m_unsaved && row->uuid() == m_unsaved->uuid();
    m_unsaved = row;
    if (!row) {
        // Saved, its row is the store's from the next refill on; cancelled, the
        // next refill leaves it out.
        update();
        return;
    }
    if (retitled) {
        // Each key typed in the title comes here. The one row is replaced in
        // its place, and the refill that puts it where the title sorts waits
        // for a pause in the typing. Copying and comparing the whole list each
        // key held the GUI thread for tens of ms in a folder of 50,000, and a
        // refill each key kept the rows shared with its worker. While a
        // refill's worker holds them, replacing one row would copy them all: a
        // refill shows the title instead.
        if (m_model.replaceRow(m_model.rowOfUuid(row->uuid()), *row))
            m_retitleRefill.start();
        else
            update();
        return;
    }
    showComposed();
    m_selection.selectUuid(row->uuid());
}

void VHItemListPresenter::titleSaved(const QString &uuid)
{
    m_titles.remove(uuid);
    if (m_added && m_addedCommitted && m_added->uuid() == uuid) {
        m_added.reset();
        m_addedCommitted = false;
    }
    update();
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
    return vhIsItemFolderType(m_folder->type());
}
