#pragma once

class Defaults;
class VHDatabase;
class VHHelperProxy;
class VHIdleTimeSource;
class VHNewsletter;
class VHClipboard;
class VHNotifier;
class VHPasswordClipboard;
class VHPreviewCache;
class VHScreenLockMonitor;
class VHUrlOpener;

// What the main window and the set-up assistant work with. The program passes
// the process-wide objects; tests pass a store in a temporary folder and doubles.
struct VHShellServices
{
    VHDatabase &store;
    Defaults &defaults;
    VHHelperProxy &helper;
    VHIdleTimeSource &idleTime;
    VHScreenLockMonitor &screenLock;
    VHPasswordClipboard &passwordClipboard; // passwords, with the timed clear
    VHNotifier &notifier;
    VHNewsletter &newsletter;
    VHClipboard &clipboard; // any other text
    VHUrlOpener &urlOpener;
    VHPreviewCache &previewCache; // the site icons of web logins
};
