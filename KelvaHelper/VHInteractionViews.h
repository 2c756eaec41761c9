#pragma once

#include <memory>

class VHInteraction;

// The helper window as the interaction hand-off sees it. The window implements
// it; tests fill a fake. Both calls come from request threads: the window hops
// to the GUI thread itself and never blocks the caller on it.
class VHInteractionViews
{
public:
    virtual ~VHInteractionViews() = default;

    // Shows the window for the interaction (the lock screen first while the helper
    // is not unlocked). When the window closes it ends the interaction through one
    // of its finish operations.
    virtual void open(const std::shared_ptr<VHInteraction> &interaction) = 0;

    // The interaction ended without the window (its client went away, or it ran
    // past the safety time-out): close the window if it still shows it.
    virtual void close(const std::shared_ptr<VHInteraction> &interaction) = 0;
};
