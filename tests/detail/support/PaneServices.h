#pragma once

#include "VHDetailView.h"

#include <memory>

class Defaults;
class VHDatabase;
class VHPreviewCache;

// The services the detail pane is made with, around the store and the
// settings a test already has: site icons from a cache in a folder of its own,
// or from the cache the test passes.
class PaneServices final
{
public:
    PaneServices(VHDatabase &store, Defaults &defaults, VHPreviewCache *icons = nullptr);
    ~PaneServices();
    PaneServices(const PaneServices &) = delete;
    PaneServices &operator=(const PaneServices &) = delete;

    VHDetailView::Services services() const;

private:
    std::unique_ptr<VHPreviewCache> m_ownIcons;
    VHDatabase &m_store;
    Defaults &m_defaults;
    VHPreviewCache *m_icons;
};
