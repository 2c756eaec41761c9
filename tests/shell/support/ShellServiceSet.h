#pragma once

#include "Defaults.h"
#include "VHClipboard.h"
#include "VHCrypto.h"
#include "VHDatabase.h"
#include "VHFakeIdleTimeSource.h"
#include "VHFakeNotifier.h"
#include "VHFakeScreenLockMonitor.h"
#include "VHFakeUrlOpener.h"
#include "VHHelperProxy.h"
#include "VHLoginItem.h"
#include "VHNewsletter.h"
#include "VHPasswordClipboard.h"
#include "VHPreviewCache.h"
#include "VHShellServices.h"

#include <QString>

#include <memory>

// What the program passes its main window and set-up assistant (VHShellServices),
// made as the program makes it, in one folder: a store, settings with the
// program's defaults registered, a helper link, a preview cache, and doubles
// where the program would reach the desktop (idle time, screen lock, notices,
// web addresses). Shared by the window's tests and benchmarks, so it uses no
// test framework.
//
// Made in two steps, so that an owner can first set up what open() is to use
// (such as a helper's socket).
struct ShellServiceSet
{
    struct Setup
    {
        QString root;                        // settings, thumbnails and the store's container
        VHDatabase::Environment environment; // its container and crypto are set by open()
        std::unique_ptr<VHLoginItem> loginItem;
        QString helperSocket;
        std::unique_ptr<VHClipboard> clipboard; // the system's clipboard when none
    };

    ShellServiceSet() = default;
    ShellServiceSet(const ShellServiceSet &) = delete;
    ShellServiceSet &operator=(const ShellServiceSet &) = delete;
    ~ShellServiceSet(); // close()

    void open(Setup setup);
    // Shuts the helper link down, as the program does when it quits.
    void close();

    VHShellServices services();

    QString root;
    std::unique_ptr<VHCrypto> crypto;
    std::unique_ptr<VHDatabase> store;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<VHHelperProxy> helper;
    VHFakeIdleTimeSource idle;
    VHFakeScreenLockMonitor screenLock;
    VHFakeNotifier notifier;
    std::unique_ptr<VHClipboard> systemClipboard;
    std::unique_ptr<VHPasswordClipboard> clipboard;
    VHNewsletter newsletter;
    VHFakeUrlOpener urlOpener;
    std::unique_ptr<VHPreviewCache> previewCache; // its folder under root
};
