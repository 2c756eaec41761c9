#include "VHChooserPresenter.h"

#include "VHLoginSource.h"
#include "VHPreviewCache.h"
#include "VHTypes.h"
#include "VHUrlOpener.h"

VHChooserPresenter::VHChooserPresenter(const VHLoginSource &source, VHUrlOpener &urlOpener, VHPreviewCache *icons,
                                       QObject *parent)
    : QObject(parent)
    , m_source(source)
    , m_urlOpener(urlOpener)
    , m_icons(icons)
{
    // One build at a time, in order: a later build always lands last.
    m_pool.setMaxThreadCount(1);
}

VHChooserPresenter::~VHChooserPresenter()
{
    m_pool.waitForDone();
}

void VHChooserPresenter::setHostName(const QString &hostName)
{
    m_query.hostName = hostName;
}

void VHChooserPresenter::setKind(qint64 kind)
{
    if (m_query.kind == kind)
        return;
    m_query.kind = kind;
    Q_EMIT kindChanged(kind);
}

void VHChooserPresenter::setSearchText(const QString &text)
{
    m_query.search = text;
}

void VHChooserPresenter::refresh()
{
    const quint64 generation = ++m_generation;
    ++m_building;
    const VHChooserList::Query query = m_query;
    const VHLoginSource *source = &m_source;
    m_pool.start([this, source, query, generation] {
        QList<VHChooserRow> rows = VHChooserList::build(*source, query);
        // The destructor waits for this task, so `this` outlives the call.
        QMetaObject::invokeMethod(
            this, [this, generation, rows = std::move(rows)]() mutable { rowsBuilt(generation, std::move(rows)); },
            Qt::QueuedConnection);
    });
}

void VHChooserPresenter::rowsBuilt(quint64 generation, QList<VHChooserRow> rows)
{
    --m_building;
    // A build for an older query: a newer one is on its way.
    if (generation != m_generation)
        return;
    m_model.setRows(std::move(rows));
    requestIcons();
    Q_EMIT listReady();
}

void VHChooserPresenter::requestIcons()
{
    if (!m_icons)
        return;
    for (const VHChooserRow &row : m_model.rows()) {
        if (row.type != VHItemTypeWebLogin || row.url.isEmpty() || m_model.hasSiteIcon(row.uuid)
            || m_iconsRequested.contains(row.uuid))
            continue;
        // Each icon is asked for once at a time; a failed fetch is remembered by the cache.
        m_iconsRequested.insert(row.uuid);
        const QString uuid = row.uuid;
        m_icons->requestThumbnail(uuid, row.url, this, [this, uuid](const QImage &image) {
            m_iconsRequested.remove(uuid);
            m_model.setSiteIcon(uuid, image);
        });
    }
}

VHItemPtr VHChooserPresenter::itemAt(int row) const
{
    const VHChooserRow *entry = m_model.rowAt(row);
    return entry ? entry->record : nullptr;
}

bool VHChooserPresenter::edit(int row)
{
    const VHChooserRow *entry = m_model.rowAt(row);
    if (!entry || entry->isSeparator())
        return false;
    return m_urlOpener.openEditAddress(entry->uuid);
}
