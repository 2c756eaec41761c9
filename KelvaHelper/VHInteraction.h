#pragma once

#include "VHItem.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

// The helper window's modes, as browser requests ask for them and as the window
// moves between them during one interaction.
enum class VHHelperWindowMode : quint64 {
    ChooseLogin = 0,         // choose a login for the host; the chosen item is handed back
    SubmittedLogin = 1,      // a submitted login awaits the save-or-update decision
    SaveLogin = 4,           // offer to save the submitted login
    UpdateLogin = 5,         // offer to replace the password of the updateable item
    Query = 6,               // the logins matching the host; handed back as a list
    ExtensionOutdated = 7,   // the extension speaks an older protocol
    ApplicationOutdated = 8, // the extension speaks a newer protocol
};

// What an interaction hands back to the request that waits for it.
struct VHInteractionResult
{
    VHItemPtr item;                 // the login chosen in ChooseLogin
    std::optional<VHItemList> items; // the logins of a Query (possibly empty)
};

// One interaction of the helper window with the user, from the request that asked
// for it until the window closes. The request's values are fixed when it starts,
// so a request that comes in meanwhile cannot change what this one works on.
// Thread-safe.
class VHInteraction final
{
    Q_DISABLE_COPY_MOVE(VHInteraction)

public:
    VHInteraction(VHHelperWindowMode mode, const QString &hostName, const VHItemPtr &savableItem);

    VHHelperWindowMode mode() const;
    void setMode(VHHelperWindowMode mode); // SubmittedLogin becomes SaveLogin or UpdateLogin
    QString hostName() const { return m_hostName; }
    VHItemPtr savableItem() const { return m_savableItem; }
    VHItemPtr updateableItem() const;
    void setUpdateableItem(const VHItemPtr &item);

    // Ends the interaction; only the first ending counts, later ones are ignored
    // (the window may close after the request has given up). Any thread.
    void finish();
    void finishWithItem(const VHItemPtr &item);
    void finishWithItems(const VHItemList &items);

    bool isFinished() const;
    VHInteractionResult result() const;

    // Waits until finished, `wake` was called or the deadline passed; true when finished.
    bool waitUntilFinished(std::chrono::steady_clock::time_point deadline);
    void wake();

private:
    void end(VHInteractionResult result);

    const QString m_hostName;
    const VHItemPtr m_savableItem;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    VHHelperWindowMode m_mode;
    VHItemPtr m_updateableItem;
    bool m_finished = false;
    bool m_woken = false;
    VHInteractionResult m_result;
};
