#pragma once

#include "VHCancellation.h"
#include "VHInteraction.h"

#include <atomic>
#include <chrono>

class VHInteractionViews;
class VHLoginSource;

// Hands a browser request to the helper window and its answer back: one
// interaction at a time. A request that finds one running is answered at once
// without data; it never sees another request's result. An interaction ends
// when the window closes, when its client goes away, or after a safety time-out,
// so a window that never closes cannot block every later request.
class VHInteractionHandOff final
{
    Q_DISABLE_COPY_MOVE(VHInteractionHandOff)

public:
    static constexpr std::chrono::minutes DefaultSafetyTimeout{5};

    VHInteractionHandOff(const VHLoginSource &source, VHInteractionViews &views,
                         std::chrono::milliseconds safetyTimeout = DefaultSafetyTimeout);

    // Runs one interaction in `mode` and blocks the calling request thread until it
    // has ended. `hostName` is the host of ChooseLogin and Query, `savableItem` the
    // submitted login of SubmittedLogin. A Query while the helper is unlocked, and
    // a submission that is neither new nor changed while it is not hard-locked,
    // end at once without the window.
    VHInteractionResult openWithMode(VHHelperWindowMode mode, const QString &hostName,
                                     const VHItemPtr &savableItem,
                                     const std::shared_ptr<VHCancellation> &clientGone);

    bool isBusy() const { return m_busy.load(); }

    // The save-or-update decision of a submitted login: moves the interaction to
    // SaveLogin, or to UpdateLogin with its updateable item, and answers true; false
    // when there is nothing to offer. The window calls it again after an unlock.
    bool decideSubmission(VHInteraction &interaction) const;

    const VHLoginSource &source() const { return m_source; }

private:
    const VHLoginSource &m_source;
    VHInteractionViews &m_views;
    const std::chrono::milliseconds m_safetyTimeout;
    std::atomic<bool> m_busy{false};
};
