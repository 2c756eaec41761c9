#pragma once

#include <QString>

// The auto-login shortcut as the long poll needs it: which application is in
// front, and a global grab of the shortcut that is held only while that
// application has a poll waiting, so the key stays free for other programs the
// rest of the time. The shortcut registry implements it. Calls may come from any
// thread; grab() and release() hop to the GUI thread themselves and must not
// block on it. Both are idempotent.
class VHAutoLoginHotKey
{
public:
    virtual ~VHAutoLoginHotKey() = default;

    // The identifier of the frontmost application, in the form extensions send as
    // "bundleIdentifier"; empty when unknown.
    virtual QString frontmostApplication() const = 0;
    virtual void grab() = 0;
    virtual void release() = 0;
};
