#pragma once

#include "VHShellServices.h"

#include <memory>

class Defaults;
class VHDatabase;
class VHPreviewCache;

// The services a pane is made with, around the store and the settings a test
// already has: doubles for the idle time, the screen lock, notifications, web
// addresses and the clipboard, a helper link to a socket nobody listens on
// (nothing a pane does sends to it), and site icons from a cache in a folder
// of its own, or from the cache the test passes.
class PaneServices final
{
public:
    PaneServices(VHDatabase &store, Defaults &defaults, VHPreviewCache *icons = nullptr);
    ~PaneServices();
    PaneServices(const PaneServices &) = delete;
    PaneServices &operator=(const PaneServices &) = delete;

    VHShellServices services() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
    VHDatabase &m_store;
    Defaults &m_defaults;
    VHPreviewCache *m_icons;
};
