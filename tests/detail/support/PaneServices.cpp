#include "PaneServices.h"

#include "ShellFixture.h"
#include "StoreTestSupport.h"
#include "VHFakeClipboard.h"

#include <QUuid>

struct PaneServices::Parts
{
    VHFakeIdleTimeSource idle;
    VHFakeScreenLockMonitor screenLock;
    VHFakeNotifier notifier;
    VHFakeClipboard clipboard;
    VHFakeUrlOpener urlOpener;
    VHNewsletter newsletter;
    std::unique_ptr<VHPasswordClipboard> passwordClipboard;
    std::unique_ptr<VHHelperProxy> helper;
    std::unique_ptr<VHPreviewCache> icons;
};

PaneServices::PaneServices(VHDatabase &store, Defaults &defaults, VHPreviewCache *icons)
    : m_parts(std::make_unique<Parts>())
    , m_store(store)
    , m_defaults(defaults)
    , m_icons(icons)
{
    m_parts->passwordClipboard = std::make_unique<VHPasswordClipboard>(m_parts->clipboard, defaults, m_parts->notifier);
    const QString socket = VHIpcServer::socketPath(QStringLiteral("pane-")
                                                   + QUuid::createUuid().toString(QUuid::Id128).left(12));
    m_parts->helper = std::make_unique<VHHelperProxy>(store, defaults,
                                                      std::make_unique<FakeLoginItem>(std::make_shared<LoginItemLog>()), socket);
    if (!m_icons) {
        VHPreviewCache::Options options;
        options.cacheFolder = freshFolder(QStringLiteral("pane-icons"));
        // An address a test types is looked up at most this long.
        options.requestTimeoutMs = 1000;
        m_parts->icons = std::make_unique<VHPreviewCache>(options);
        m_icons = m_parts->icons.get();
    }
}

PaneServices::~PaneServices()
{
    m_parts->helper->shutdown();
}

VHShellServices PaneServices::services() const
{
    return {.store = m_store,
            .defaults = m_defaults,
            .helper = *m_parts->helper,
            .idleTime = m_parts->idle,
            .screenLock = m_parts->screenLock,
            .passwordClipboard = *m_parts->passwordClipboard,
            .notifier = m_parts->notifier,
            .newsletter = m_parts->newsletter,
            .clipboard = m_parts->clipboard,
            .urlOpener = m_parts->urlOpener,
            .previewCache = *m_icons};
}
