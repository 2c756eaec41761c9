/*
 * Turns a browser request into one blocking wait on a window interaction. openWithMode() first
 * answers what needs no window, then takes the single turn, lets decideSubmission() settle the
 * mode of a submitted login, opens the view and sleeps. The request thread reads the result from
 * the shared interaction, whichever side ended it.
 */
#include "VHInteractionHandOff.h"

#include "VHHostMatcher.h"
#include "VHInteractionViews.h"
#include "VHLoginSource.h"

namespace {

// Claims the flag without waiting. Only the guard that flipped it from false to true clears it, so
// a refused request cannot give away the turn of the running one.
class BusyGuard
{
public:
    explicit BusyGuard(std::atomic<bool> &busy)
        : m_busy(busy)
    {
        bool expected = false;
        m_owned = m_busy.compare_exchange_strong(expected, true);
    }
    ~BusyGuard()
    {
        if (m_owned)
            m_busy.store(false);
    }
    bool owned() const { return m_owned; }

private:
    std::atomic<bool> &m_busy;
    bool m_owned = false;
};

} // namespace

VHInteractionHandOff::VHInteractionHandOff(const VHLoginSource &source, VHInteractionViews &views,
                                           std::chrono::milliseconds safetyTimeout)
    : m_source(source)
    , m_views(views)
    , m_safetyTimeout(safetyTimeout)
{
}

bool VHInteractionHandOff::decideSubmission(VHInteraction &interaction) const
{
    const VHItemPtr submitted = interaction.savableItem();
    if (!submitted)
        return false;
    if (VHHostMatcher::shouldSave(m_source, submitted)) {
        interaction.setMode(VHHelperWindowMode::SaveLogin);
        return true;
    }
    if (VHItemPtr stored = VHHostMatcher::itemToUpdate(m_source, submitted)) {
        // The item goes in before the mode, so a thread that reads UpdateLogin finds the item
        // already there.
        interaction.setUpdateableItem(stored);
        interaction.setMode(VHHelperWindowMode::UpdateLogin);
        return true;
    }
    return false;
}

VHInteractionResult VHInteractionHandOff::openWithMode(VHHelperWindowMode mode, const QString &hostName,
                                                       const VHItemPtr &savableItem,
                                                       const std::shared_ptr<VHCancellation> &clientGone)
{
    const VHHelperLockState lockState = m_source.lockState();
    // A query that needs no window needs no turn either: concurrent pages all get
    // their logins.
    if (mode == VHHelperWindowMode::Query && lockState == VHHelperLockState::Unlocked) {
        VHInteractionResult result;
        result.items = VHHostMatcher::matchingItems(m_source, hostName);
        return result;
    }

    BusyGuard busy(m_busy);
    if (!busy.owned())
        return {};

    auto interaction = std::make_shared<VHInteraction>(mode, hostName, savableItem);
    // While hard-locked the decision is put off, and the window opens still in SubmittedLogin.
    if (mode == VHHelperWindowMode::SubmittedLogin && lockState != VHHelperLockState::Hardlocked
        && !decideSubmission(*interaction))
        return {};

    VHCancellation::Subscription subscription;
    // The callback shares ownership of the interaction, so it stays valid even if it runs late.
    if (clientGone)
        subscription = clientGone->subscribe([interaction] { interaction->wake(); });

    m_views.open(interaction);
    const bool finished = interaction->waitUntilFinished(std::chrono::steady_clock::now() + m_safetyTimeout);
    subscription = {};
    // The window may still finish between the failed wait and this finish(). Its answer then
    // stands and is returned below; otherwise the result is empty and a later answer from the
    // window is ignored.
    if (!finished) {
        interaction->finish();
        m_views.close(interaction);
    }
    return interaction->result();
}
