// The auto-login shortcut held only while a browser with a waiting poll is in front.
#include "support/HelperAppSupport.h"

#include "Defaults.h"
#include "MASHotKeyBackend.h"
#include "MASHotKeyRegistry.h"
#include "MASShortcut.h"
#include "TestEnvironment.h"
#include "VHActiveWindowMonitor.h"
#include "VHAutoLoginPolls.h"
#include "VHAutoLoginShortcut.h"
#include "VHCancellation.h"
#include "VHFakeActiveWindowMonitor.h"
#include "VHKelvaHelperAppDelegate.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// The X server's part: which combinations are held, and presses on demand.
struct HeldKeys
{
    std::mutex mutex;
    QHash<quint32, quint64> keyCodes; // id -> key code
    std::function<void(quint32)> pressed;
};

// Writes into a HeldKeys owned by the fixture, because the registry takes ownership of the backend
// and the test still has to look at the keys.
class RecordingBackend final : public MASHotKeyBackend
{
public:
    explicit RecordingBackend(HeldKeys &held) : m_held(held) {}
    bool install(std::function<void(quint32)> pressed) override
    {
        // Kept so that the test can deliver a press itself, in place of the X server.
        m_held.pressed = std::move(pressed);
        return true;
    }
    void uninstall() override {}
    bool registerHotKey(quint32 id, const MASShortcut &shortcut, VHError *) override
    {
        std::lock_guard locked(m_held.mutex);
        m_held.keyCodes.insert(id, shortcut.keyCode());
        return true;
    }
    void unregisterHotKey(quint32 id) override
    {
        std::lock_guard locked(m_held.mutex);
        m_held.keyCodes.remove(id);
    }
    std::optional<bool> isTakenElsewhere(const MASShortcut &) override { return false; }

private:
    HeldKeys &m_held;
};

class AutoLoginShortcutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before the shortcut exists, so that its registrations reach this backend and
        // not the real one.
        MASHotKeyRegistry::setBackendForTesting(std::make_unique<RecordingBackend>(held));
        defaults = std::make_unique<Defaults>(freshFolder(QStringLiteral("defaults")) + QStringLiteral("/helper.conf"));
        // Supplies the shortcut used while nothing is stored; the test relies on it when it
        // expects key code 36.
        VHKelvaHelperAppDelegate::registerDefaults(*defaults);
        shortcut = std::make_unique<VHAutoLoginShortcut>(*defaults, monitor);
        // The two objects need each other: the polls grab and release through the shortcut, and
        // the shortcut reports presses to the polls. The handler can therefore only be set once
        // both exist.
        polls = std::make_unique<VHAutoLoginPolls>(*shortcut, 10s);
        shortcut->setPressedHandler([this] { polls->shortcutPressed(); });
        QObject::connect(&monitor, &VHActiveWindowMonitor::activeApplicationChanged,
                         [this] { polls->activeApplicationChanged(); });
    }

    void TearDown() override
    {
        // Destroying the shortcut gives up its registration, which may take a moment to leave the
        // registry, hence the wait of up to two seconds. The backend is replaced last, while the
        // HeldKeys it refers to is still alive.
        shortcut.reset();
        TestEnvironment::waitUntil([] { return MASHotKeyRegistry::identifiers().isEmpty(); }, 2000);
        MASHotKeyRegistry::setBackendForTesting(nullptr);
    }

    QList<quint64> heldKeyCodes()
    {
        std::lock_guard locked(held.mutex);
        return held.keyCodes.values();
    }

    HeldKeys held;
    VHFakeActiveWindowMonitor monitor;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<VHAutoLoginShortcut> shortcut;
    std::unique_ptr<VHAutoLoginPolls> polls;
};

TEST_F(AutoLoginShortcutTest, HeldWhileTheWaitingBrowserIsInFront)
{
    monitor.activate(QStringLiteral("firefox"));
    auto gone = VHCancellation::create();
    auto poll = std::async(std::launch::async, [&] { return polls->wait(QStringLiteral("firefox"), gone); });
    // Grabbing starts on the poll's thread, so the held keys are waited for and not read once.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return heldKeyCodes() == QList<quint64>{36}; }));

    // Another application in front: the key is free for it.
    monitor.activate(QStringLiteral("kate"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return heldKeyCodes().isEmpty(); }));
    // The same poll is still waiting, so bringing its browser back is enough to have the key held
    // again.
    monitor.activate(QStringLiteral("firefox"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return heldKeyCodes().size() == 1; }));

    // A new shortcut from the main program replaces the held one at once.
    defaults->setValue(QStringLiteral("ShortcutKeyAutoLogin"), MASShortcut::shortcutWithKeyCode(0, MASShortcut::Command).data());
    // Giving up the old registration and then evaluating again makes the polls grab anew, this
    // time with the stored shortcut: the held key code goes from 36 to 0.
    shortcut->release();
    polls->activeApplicationChanged();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return heldKeyCodes() == QList<quint64>{0}; }));

    // The press answers the poll.
    const quint32 id = [&] { std::lock_guard locked(held.mutex); return held.keyCodes.keys().value(0); }();
    // Called after the lock above has been let go: answering the press may unregister the key, and
    // unregisterHotKey() takes the same mutex, which is not recursive.
    held.pressed(id);
    // Checked before get(), which would otherwise block until the poll's own time-out if the press
    // were lost.
    ASSERT_EQ(poll.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(poll.get(), VHAutoLoginPolls::Outcome::AutoLogin);
}

} // namespace
