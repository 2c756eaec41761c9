#include "MASHotKeyRegistry.h"
#include "MASKeyTable.h"
#include "MASKeyboardLayout.h"
#include "MASShortcut.h"
#include "MASX11HotKeyBackend.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

const MASShortcut kCommandReturn(36, MASShortcut::Command); // Ctrl+Return

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(u"xdotool"_s, arguments) == 0;
}

// Presses keys, waits until the handler count reaches `expected` (or gives up),
// then a little longer so that a second, wrong call would show too.
int pressAndCount(const QString &keys, const std::atomic<int> &count, int expected)
{
    if (!xdotool({u"key"_s, keys}))
        return -1;
    const bool expectCall = expected > count.load();
    for (int i = 0; i < (expectCall ? 100 : 10) && count.load() < expected; ++i)
        QTest::qWait(50);
    QTest::qWait(300);
    return count.load();
}

// A second X client, as another program would be.
class OtherClient
{
public:
    OtherClient()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~OtherClient() { xcb_disconnect(m_connection); }

    bool grab(const MASShortcut &shortcut, quint16 extraModifiers = 0)
    {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(
            m_connection, 1, m_root, modifiersOf(shortcut) | extraModifiers, keycodeOf(shortcut),
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t *error = xcb_request_check(m_connection, cookie);
        free(error);
        return error == nullptr;
    }

private:
    static quint8 keycodeOf(const MASShortcut &shortcut)
    {
        return quint8(MASKeyboardLayout::keycodeForName(MASKeyTable::xkbKeyName(shortcut.keyCode())));
    }
    static quint16 modifiersOf(const MASShortcut &shortcut)
    {
        return shortcut.modifierFlags() & MASShortcut::Command ? XCB_MOD_MASK_CONTROL : 0;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
};

quint16 pointerModifiers()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    const quint16 mask = reply ? reply->mask : 0;
    free(reply);
    return mask;
}

class X11HotKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
        if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
    }
    void TearDown() override
    {
        QCoreApplication::processEvents();
        for (const QString &identifier : MASHotKeyRegistry::identifiers())
            MASHotKeyRegistry::remove(identifier);
    }
};

} // namespace

TEST_F(X11HotKeys, PressFiresTheHandlerOnceAlsoWithNumLock)
{
    std::atomic<int> count = 0;
    const auto identifier = MASShortcut::addGlobalHotkeyMonitorWithShortcut(kCommandReturn, [&] { ++count; });
    ASSERT_TRUE(identifier);
    EXPECT_EQ(pressAndCount(u"ctrl+Return"_s, count, 1), 1);
    EXPECT_EQ(pressAndCount(u"Return"_s, count, 1), 1); // no modifier: not ours

    ASSERT_TRUE(xdotool({u"key"_s, u"Num_Lock"_s}));
    QTest::qWait(100);
    const bool numLockOn = pointerModifiers() & XCB_MOD_MASK_2;
    EXPECT_TRUE(numLockOn);
    EXPECT_EQ(pressAndCount(u"ctrl+Return"_s, count, 2), 2);
    if (numLockOn) {
        ASSERT_TRUE(xdotool({u"key"_s, u"Num_Lock"_s}));
    }


    MASShortcut::removeGlobalHotkeyMonitor(*identifier);
    EXPECT_EQ(pressAndCount(u"ctrl+Return"_s, count, 2), 2);
}

TEST_F(X11HotKeys, CombinationHeldByAnotherClientFailsAndReleasesItsVariants)
{
    const MASShortcut shortcut(96, MASShortcut::Command); // Ctrl+F5
    {
        OtherClient other;
        // Only the NumLock variant is held elsewhere: the plain one, grabbed first, must be let go.
        ASSERT_TRUE(other.grab(shortcut, XCB_MOD_MASK_2));
        // The recorder sees that hold as a system-wide shortcut, as registering would.
        VHError taken;
        EXPECT_TRUE(shortcut.isTakenError(&taken));
        EXPECT_TRUE(taken.description.contains(u"system-wide keyboard shortcut"_s));
        VHError error;
        EXPECT_FALSE(MASHotKeyRegistry::add(shortcut, [] {}, &error));
        EXPECT_EQ(error.description, u"Another program already uses this key combination"_s);
        EXPECT_TRUE(MASHotKeyRegistry::identifiers().isEmpty());

        OtherClient third;
        EXPECT_TRUE(third.grab(shortcut)); // neither the check nor the refused add kept the plain grab
    }
    // Both clients are gone, and with them their grabs.
    EXPECT_FALSE(shortcut.isTakenError(nullptr));
    EXPECT_TRUE(MASHotKeyRegistry::add(shortcut, [] {}));
}

TEST_F(X11HotKeys, RemovalFromAWorkerThreadIsSafe)
{
    std::atomic<int> count = 0;
    std::optional<QString> identifier;
    std::atomic<bool> added = false;
    std::thread worker([&] {
        identifier = MASShortcut::addGlobalHotkeyMonitorWithShortcut(kCommandReturn, [&] { ++count; });
        added = true;
    });
    while (!added)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    ASSERT_TRUE(identifier);
    EXPECT_EQ(pressAndCount(u"ctrl+Return"_s, count, 1), 1);

    std::thread remover([&] { MASShortcut::removeGlobalHotkeyMonitor(*identifier); });
    remover.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(MASHotKeyRegistry::identifiers().isEmpty());
    EXPECT_FALSE(MASHotKeyRegistry::isHandlerInstalled());
    OtherClient other;
    EXPECT_TRUE(other.grab(kCommandReturn)); // released in the server too
    EXPECT_EQ(pressAndCount(u"ctrl+Return"_s, count, 1), 1);
}

TEST_F(X11HotKeys, AutoRepeatIsNotANewPress)
{
    MASX11HotKeyBackend backend;
    QList<quint32> presses;
    ASSERT_TRUE(backend.install([&](quint32 id) { presses.append(id); }));
    ASSERT_TRUE(backend.registerHotKey(7, kCommandReturn, nullptr));
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x11->connection())).data->root;
    const quint8 keycode = quint8(MASKeyboardLayout::keycodeForName(u"RTRN"_s));
    const auto send = [&](quint8 type, quint32 time, quint16 state) {
        xcb_key_press_event_t event{};
        event.response_type = type;
        event.detail = keycode;
        event.root = event.event = root;
        event.time = time;
        event.state = state;
        return backend.nativeEventFilter("xcb_generic_event_t", &event, nullptr);
    };
    const quint16 ctrl = XCB_MOD_MASK_CONTROL, numLock = XCB_MOD_MASK_2;
    EXPECT_TRUE(send(XCB_KEY_PRESS, 10, ctrl));            // fires
    send(XCB_KEY_PRESS, 40, ctrl);                         // detectable repeat: press after press
    send(XCB_KEY_RELEASE, 70, ctrl);
    send(XCB_KEY_PRESS, 70, ctrl);                         // classic repeat: release and press at one time
    send(XCB_KEY_RELEASE, 90, 0);                          // Ctrl went up first
    send(XCB_KEY_PRESS, 200, ctrl | numLock);              // fires
    send(XCB_KEY_RELEASE, 210, ctrl | numLock);
    EXPECT_FALSE(send(XCB_KEY_PRESS, 300, ctrl | XCB_MOD_MASK_SHIFT)); // another combination
    EXPECT_EQ(presses, (QList<quint32>{7, 7}));
    backend.unregisterHotKey(7);
    backend.uninstall();
}

// A hot key still registered when the process ends is let go as the registry goes,
// while its backend and Qt's connection are still there; ending must not crash.
TEST(X11HotKeysAtExit, AHotKeyLeftRegisteredDoesNotCrashTheExit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process with its own X connection
    EXPECT_EXIT(
        {
            const bool added = MASShortcut::addGlobalHotkeyMonitorWithShortcut(kCommandReturn, [] {}).has_value();
            std::exit(added ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}
