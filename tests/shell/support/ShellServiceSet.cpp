/*
 * Builds the services in the order they depend on each other: crypto, then the store and the
 * settings, then the helper link and the password clipboard that use them. open() has to run
 * before services(), which hands out references into this set, so the set must outlive whatever
 * uses them.
 */
#include "ShellServiceSet.h"

#include "VHAppDelegate.h"

ShellServiceSet::~ShellServiceSet()
{
    close();
}

void ShellServiceSet::open(Setup setup)
{
    root = setup.root;
    crypto = std::make_unique<VHCrypto>();
    setup.environment.sharedContainer = root + QStringLiteral("/container");
    // The store gets a plain pointer; crypto is declared before the store and so destroyed after
    // it.
    setup.environment.crypto = crypto.get();
    store = std::make_unique<VHDatabase>(setup.environment);
    defaults = std::make_unique<Defaults>(root + QStringLiteral("/Kelva.conf"));
    defaults->registerDefaults(VHAppDelegate::registeredDefaults());
    helper = std::make_unique<VHHelperProxy>(*store, *defaults, std::move(setup.loginItem), setup.helperSocket);
    systemClipboard = setup.clipboard ? std::move(setup.clipboard) : VHClipboard::createSystemClipboard();
    clipboard = std::make_unique<VHPasswordClipboard>(*systemClipboard, *defaults, notifier);
    VHPreviewCache::Options icons;
    icons.cacheFolder = root + QStringLiteral("/Thumbnails");
    previewCache = std::make_unique<VHPreviewCache>(icons);
}

void ShellServiceSet::close()
{
    // Null when open() never ran, since the destructor calls this regardless.
    if (helper)
        helper->shutdown();
}

VHShellServices ShellServiceSet::services()
{
    return {.store = *store,
            .defaults = *defaults,
            .helper = *helper,
            .idleTime = idle,
            .screenLock = screenLock,
            .passwordClipboard = *clipboard,
            .notifier = notifier,
            .newsletter = newsletter,
            .clipboard = *systemClipboard,
            .urlOpener = urlOpener,
            .previewCache = *previewCache};
}
