/*
 * Runs the static hot-key registry against an in-memory backend and checks which registrations
 * reach it, which handler a press calls and when the backend is installed or uninstalled. Tests
 * add hot keys through MASShortcut or the registry, get an identifier string back, and turn it
 * into the numeric id that the backend's callback expects. The fixture's state is the shared
 * window on all this: tests set refusals in it and press keys through it. The last test takes no
 * fixture and so puts no fake in place.
 */
#include "Defaults.h"
#include "support/FakeHotKeyBackend.h"
#include "MASHotKeyRegistry.h"
#include "MASShortcut.h"
#include "MASShortcutUserDefaultsHotKey.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>

using namespace Qt::StringLiterals;

namespace {

const MASShortcut kCommandReturn(36, MASShortcut::Command);
const MASShortcut kCommandSpace(49, MASShortcut::Command);

class HotKeyRegistry : public ::testing::Test
{
protected:
    // The registry is static, so the fake goes in before a test adds anything. It keeps a pointer
    // to state, and TearDown takes it out again while state still exists.
    void SetUp() override { MASHotKeyRegistry::setBackendForTesting(std::make_unique<FakeHotKeyBackend>(&state)); }
    void TearDown() override
    {
        // Runs any removal that another thread queued while the fake is still the backend.
        QCoreApplication::processEvents();
        for (const QString &identifier : MASHotKeyRegistry::identifiers())
            MASHotKeyRegistry::remove(identifier);
        MASHotKeyRegistry::remove(u"none"_s); // leaves no handler installed
        MASHotKeyRegistry::setBackendForTesting(nullptr);
    }

    FakeHotKeyBackend::State state;
};

} // namespace

TEST_F(HotKeyRegistry, SameShortcutTwiceRegistersOnce)
{
    const auto first = MASShortcut::addGlobalHotkeyMonitorWithShortcut(kCommandReturn, [] {});
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, kCommandReturn.description());
    EXPECT_FALSE(MASShortcut::addGlobalHotkeyMonitorWithShortcut(kCommandReturn, [] {}));
    // Keypad 1 and the main-row 1 read the same, so they share one identifier.
    ASSERT_TRUE(MASShortcut::addGlobalHotkeyMonitorWithShortcut(MASShortcut(18, MASShortcut::Command), [] {}));
    EXPECT_FALSE(MASShortcut::addGlobalHotkeyMonitorWithShortcut(MASShortcut(83, MASShortcut::Command), [] {}));
    // One entry for Return and one for Command-1: the two refused calls left nothing in the
    // backend.
    EXPECT_EQ(state.registered.size(), 2);
}

TEST_F(HotKeyRegistry, IdsAreNeverReusedAndTheHandlerFollowsTheTable)
{
    const auto identifier = MASShortcut::addGlobalHotkeyMonitorWithShortcut(kCommandReturn, [] {});
    ASSERT_TRUE(identifier);
    const quint32 firstId = MASHotKeyRegistry::hotKeyId(*identifier);
    EXPECT_GE(firstId, 1u);
    EXPECT_TRUE(MASHotKeyRegistry::isHandlerInstalled());
    EXPECT_TRUE(state.installed);

    MASShortcut::removeGlobalHotkeyMonitor(*identifier);
    EXPECT_FALSE(MASHotKeyRegistry::isHandlerInstalled());
    EXPECT_FALSE(state.installed);
    EXPECT_TRUE(state.registered.isEmpty());

    ASSERT_TRUE(MASShortcut::addGlobalHotkeyMonitorWithShortcut(kCommandReturn, [] {}));
    // The identifier is the same text as before, but the number has moved on, for example from 1
    // to 2. A late press carrying the old number therefore cannot run the new handler.
    EXPECT_EQ(MASHotKeyRegistry::hotKeyId(*identifier), firstId + 1);
    // Removing the last hot key uninstalled the handler, so the second add had to install it
    // again.
    EXPECT_EQ(state.installCount, 2);

    MASShortcut::removeGlobalHotkeyMonitor(QString()); // nothing
    EXPECT_EQ(MASHotKeyRegistry::identifiers().size(), 1);
}

TEST_F(HotKeyRegistry, PressCallsTheMatchingHandlerOnly)
{
    int returns = 0, spaces = 0;
    const auto a = MASShortcut::addGlobalHotkeyMonitorWithShortcut(kCommandReturn, [&] { ++returns; });
    const auto b = MASShortcut::addGlobalHotkeyMonitorWithShortcut(kCommandSpace, [&] { ++spaces; });
    ASSERT_TRUE(a && b);
    // This is the callback the registry handed over at install, so calling it follows the same
    // path as a press reported by a backend.
    state.pressed(MASHotKeyRegistry::hotKeyId(*a));
    state.pressed(9999); // not ours
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(spaces, 0);

    // A handler may remove its own hot key while it runs.
    const auto c = MASShortcut::addGlobalHotkeyMonitorWithShortcut(MASShortcut(0, MASShortcut::Command), [&] {
        // The identifier is spelled out because c has no value until the add returns. The
        // increment after the removal still uses the handler's own captures, so the registry must
        // keep the handler alive until it returns.
        MASShortcut::removeGlobalHotkeyMonitor(u"\u2318A"_s);
        ++spaces;
    });
    ASSERT_TRUE(c);
    state.pressed(MASHotKeyRegistry::hotKeyId(*c));
    EXPECT_EQ(spaces, 1);
    EXPECT_FALSE(MASHotKeyRegistry::identifiers().contains(*c));
}

TEST_F(HotKeyRegistry, RefusedRegistrationsFailCleanly)
{
    state.heldElsewhere.append(kCommandReturn);
    VHError error;
    EXPECT_FALSE(MASHotKeyRegistry::add(kCommandReturn, [] {}, &error));
    // Code 4 is the one the fake sets, so the backend's reason reaches the caller.
    EXPECT_EQ(error.code, 4);
    EXPECT_TRUE(MASHotKeyRegistry::identifiers().isEmpty());
    EXPECT_TRUE(MASHotKeyRegistry::isHandlerInstalled()); // installed by the attempt

    // The next registration takes a new id: a refused one is not reused.
    const auto ok = MASHotKeyRegistry::add(kCommandSpace, [] {});
    ASSERT_TRUE(ok);
    EXPECT_EQ(state.registered.size(), 1);

    // With its last hot key gone the registry uninstalls the handler, so the next add has to call
    // install again and meets the refusal.
    MASHotKeyRegistry::remove(*ok);
    state.canInstall = false; // a platform without global hot keys
    EXPECT_FALSE(MASHotKeyRegistry::add(kCommandSpace, [] {}, &error));
    // The fake's install fails without filling in an error, so this code comes from the registry.
    EXPECT_EQ(error.code, 2);
    EXPECT_FALSE(MASHotKeyRegistry::isHandlerInstalled());
}

TEST_F(HotKeyRegistry, OtherThreadsAreServedOnTheGuiThread)
{
    std::optional<QString> added;
    std::atomic<bool> done = false;
    std::thread adder([&] {
        added = MASHotKeyRegistry::add(kCommandReturn, [] {});
        done = true;
    });
    // The add hands back a result, so its thread waits until this one has served the request.
    // Joining before processing events would leave both threads waiting for each other.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    adder.join();
    ASSERT_TRUE(added);
    EXPECT_EQ(state.registered.size(), 1);

    // A removal has no result to wait for, so this thread can be joined at once, with its request
    // still in the event queue.
    std::thread remover([&] { MASHotKeyRegistry::remove(*added); });
    remover.join();
    EXPECT_EQ(state.registered.size(), 1); // queued, not done behind the GUI thread's back
    QCoreApplication::processEvents();
    EXPECT_TRUE(state.registered.isEmpty());
    EXPECT_FALSE(MASHotKeyRegistry::isHandlerInstalled());
}

TEST_F(HotKeyRegistry, SystemCheckAsksTheBackendButNotForOurOwnKeys)
{
    state.heldElsewhere.append(kCommandSpace);
    VHError error;
    EXPECT_TRUE(kCommandSpace.isTakenError(&error));
    EXPECT_TRUE(error.description.startsWith(u"This combination cannot be used because it is already used by a "
                                             "system-wide keyboard shortcut."_s));
    ASSERT_TRUE(MASHotKeyRegistry::add(kCommandReturn, [] {}));
    // Counted after the add, so that the comparison below measures the check alone.
    const int queries = state.takenQueries;
    EXPECT_FALSE(kCommandReturn.isTakenError(nullptr));
    // The registry knows its own keys and answers without asking the backend.
    EXPECT_EQ(state.takenQueries, queries);
}

TEST_F(HotKeyRegistry, SettingsKeyHotKeyFollowsTheStoredShortcut)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(u"s.conf"_s));
    const QString key = u"ShortcutKeyAutoLogin"_s;
    defaults.setValue(key, kCommandReturn.data());
    int presses = 0;
    {
        MASShortcutUserDefaultsHotKey hotKey(key, [&] { ++presses; }, &defaults);
        ASSERT_EQ(hotKey.monitor(), kCommandReturn.description());
        // The write swaps the hot key before setValue returns, with no event loop in between. One
        // registration is left, so the old shortcut has been released.
        defaults.setValue(key, kCommandSpace.data());
        EXPECT_EQ(hotKey.monitor(), kCommandSpace.description());
        ASSERT_EQ(state.registered.size(), 1);
        state.pressed(state.registered.first().first);
        EXPECT_EQ(presses, 1);
        // Data that does not decode drops the hot key, but the object goes on following the
        // setting and picks up the next valid value.
        defaults.setValue(key, QByteArray("not an archive"));
        EXPECT_TRUE(hotKey.monitor().isNull());
        EXPECT_TRUE(state.registered.isEmpty());
        // Leaves a live hot key behind, so that the check after the block shows the destructor
        // releasing it.
        defaults.setValue(key, kCommandSpace.data());
    }
    EXPECT_TRUE(state.registered.isEmpty());
}

TEST(HotKeyRegistryOffscreen, NoX11MeansRegistrationFailsWithoutACrash)
{
    // The test needs a platform without X11: on xcb the registration could succeed and the
    // expectations below would not hold.
    ASSERT_NE(QGuiApplication::platformName(), u"xcb"_s);
    VHError error;
    EXPECT_FALSE(MASHotKeyRegistry::add(kCommandReturn, [] {}, &error));
    EXPECT_FALSE(error.description.isEmpty());
    EXPECT_FALSE(MASHotKeyRegistry::isHandlerInstalled());
    // No value means that the question could not be answered, which is different from false, a
    // combination that is free.
    EXPECT_FALSE(MASHotKeyRegistry::isTakenBySystem(kCommandReturn).has_value());
}
