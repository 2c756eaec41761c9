// The frontmost application as the X server tells it, played by the test as a
// window manager would: it names the active window on the root window.
#include "TestEnvironment.h"
#include "VHX11ActiveWindowMonitor.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdlib>
#include <xcb/xcb.h>

namespace {

// Acts as a window manager on an X connection of its own: it creates windows with a WM_CLASS and
// names one of them in the root window's _NET_ACTIVE_WINDOW property. The monitor under test has
// its own connection and must follow that property, report the class of the named window and
// signal only real changes. A window gets its class before it is activated, so the monitor can
// read it at once.
class WindowManagerPlay
{
public:
    WindowManagerPlay()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // The length sent to the server leaves out the closing null byte: 19 bytes in the array,
        // 18 in the atom's name.
        static const char name[] = "_NET_ACTIVE_WINDOW";
        xcb_intern_atom_reply_t *atom
            = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, sizeof(name) - 1, name), nullptr);
        m_activeWindow = atom->atom;
        std::free(atom);
    }
    ~WindowManagerPlay() { xcb_disconnect(m_connection); }

    xcb_window_t windowOfClass(const QByteArray &instance, const QByteArray &windowClass)
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        // WM_CLASS holds two strings, each closed by a null byte. "Navigator" and "firefox" make 9
        // + 1 + 7 + 1 = 18 bytes, and the monitor must report the second.
        const QByteArray value = instance + '\0' + windowClass + '\0';
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(value.size()), value.constData());
        xcb_flush(m_connection);
        return window;
    }

    void activate(xcb_window_t window)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, m_activeWindow, XCB_ATOM_WINDOW, 32, 1,
                            &window);
        // xcb buffers requests, so without the flush the server might not see the change while the
        // test waits for its effect.
        xcb_flush(m_connection);
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_activeWindow = 0;
};

TEST(ActiveWindowMonitor, FollowsTheActiveWindowsClass)
{
    WindowManagerPlay wm;
    const xcb_window_t browser = wm.windowOfClass("Navigator", "firefox");
    const xcb_window_t editor = wm.windowOfClass("editor", "Kate");
    // Clears what an earlier test may have left on the root window, so the monitor starts with no
    // active application.
    wm.activate(XCB_WINDOW_NONE);

    VHX11ActiveWindowMonitor monitor;
    ASSERT_TRUE(monitor.isConnected());
    int changes = 0;
    QObject::connect(&monitor, &VHActiveWindowMonitor::activeApplicationChanged, [&] { ++changes; });

    wm.activate(browser);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return monitor.frontmostApplication() == u"firefox"; }));
    EXPECT_EQ(changes, 1);
    wm.activate(editor);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return monitor.frontmostApplication() == u"Kate"; }));
    // The same window again is no switch.
    wm.activate(editor);
    // The condition is never true, so this just waits 200 ms, giving a wrong extra signal time to
    // arrive. The count must stay at 2, one for firefox and one for Kate.
    TestEnvironment::waitUntil([] { return false; }, 200);
    EXPECT_EQ(changes, 2);
    wm.activate(XCB_WINDOW_NONE);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return monitor.frontmostApplication().isEmpty(); }));
}

} // namespace
