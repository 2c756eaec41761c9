/*
 * Bundles the store, the settings and an icon cache for the detail pane, making a cache when the
 * caller passes none.
 */
#include "PaneServices.h"

#include "StoreTestSupport.h"
#include "VHPreviewCache.h"

PaneServices::PaneServices(VHDatabase &store, Defaults &defaults, VHPreviewCache *icons)
    : m_store(store)
    , m_defaults(defaults)
    , m_icons(icons)
{
    if (!m_icons) {
        VHPreviewCache::Options options;
        options.cacheFolder = freshFolder(QStringLiteral("pane-icons"));
        // An address a test types is looked up at most this long.
        options.requestTimeoutMs = 1000;
        // m_icons points either at the caller's cache, which is not owned, or at this one, which
        // goes with the object.
        m_ownIcons = std::make_unique<VHPreviewCache>(options);
        m_icons = m_ownIcons.get();
    }
}

// Defined here because unique_ptr needs the complete VHPreviewCache, which the header only
// declares.
PaneServices::~PaneServices() = default;

VHDetailView::Services PaneServices::services() const
{
    return { .store = m_store, .defaults = m_defaults, .previewCache = *m_icons };
}
