// The helper's window on a real X server: it takes the keyboard only while it is
// shown and gives it back, and the real KelvaHelper answers a browser's chooser
// request with the login picked by keys sent to its window.
#include "support/HelperAppSupport.h"
#include "support/HelperFakes.h"
#include "support/XSession.h"

#include "Defaults.h"
#include "TestEnvironment.h"
#include "VHFakeIdleTimeSource.h"
#include "VHFakeNotifier.h"
#include "VHFakeUrlOpener.h"
#include "VHFocusReturn.h"
#include "VHHelperLock.h"
#include "VHHelperWindow.h"
#include "VHInteraction.h"
#include "VHKelvaHelperAppDelegate.h"
#include "VHSettingsKeys.h"

#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <unistd.h>

namespace {

const QString password = QStringLiteral("correct horse");

constexpr xcb_keysym_t KeyDown = XSession::KeyDown;
constexpr xcb_keysym_t KeyReturn = XSession::KeyReturn;
constexpr xcb_keysym_t KeyEscape = XSession::KeyEscape;

// The helper's settings, its defaults registered.
std::unique_ptr<Defaults> helperDefaults(const QString &file)
{
    auto defaults = std::make_unique<Defaults>(file);
    VHKelvaHelperAppDelegate::registerDefaults(*defaults);
    return defaults;
}

// The helper's window on its own, over a store in a fresh folder, and the
// browser's window with the keyboard.
struct WindowOnDisplay
{
    explicit WindowOnDisplay(const QString &name)
        : store(freshFolder(name))
        , defaults(helperDefaults(
              freshFolder(name + QStringLiteral("-defaults")) + QStringLiteral("/helper.conf")))
        , lock(VHHelperLock::Services { *store.database, *defaults, idle, notifier, nullptr, 1000 })
        , window(VHHelperWindow::Services { source, lock, *store.database, *defaults, opener, nullptr })
    {
        browser.setWindowTitle(QStringLiteral("browser"));
        browser.resize(300, 200);
        browser.show();
        browser.activateWindow();
    }

    HelperStore store;
    std::unique_ptr<Defaults> defaults;
    VHFakeIdleTimeSource idle;
    VHFakeNotifier notifier;
    VHHelperLock lock;
    FakeLoginSource source;
    VHFakeUrlOpener opener;
    VHHelperWindow window;
    QWidget browser;
};

TEST(HelperWindowFocus, TakesTheKeyboardOnlyWhileShownAndGivesItBack)
{
    WindowOnDisplay d(QStringLiteral("focus"));
    VHHelperWindow &window = d.window;
    QWidget &browser = d.browser;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&browser));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return VHFocusReturn::focusedWindow() == browser.winId(); }));

    auto interaction = std::make_shared<VHInteraction>(VHHelperWindowMode::ExtensionOutdated, QString(), nullptr);
    window.open(interaction);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window.isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(VHFocusReturn::focusedWindow(), window.winId());

    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
    EXPECT_TRUE(interaction->isFinished());
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return VHFocusReturn::focusedWindow() == browser.winId(); }))
        << "focus is on " << VHFocusReturn::focusedWindow();
}

// However the keyboard leaves the chooser (a click on another window, another
// program's activation), the chooser closes and answers nothing, and the
// keyboard stays where it went: the browser does not take it back from there.
TEST(HelperWindowFocus, TheChooserClosesWhenTheKeyboardLeavesAndLeavesItWhereItWent)
{
    WindowOnDisplay d(QStringLiteral("focus-leaves"));
    VHHelperWindow &window = d.window;
    d.source.addLogin(QStringLiteral("https://bank.com/"));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d.browser));
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    other.setGeometry(400, 400, 300, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    XSession x;
    for (const bool chooserShown : { true, false }) {
        SCOPED_TRACE(chooserShown ? "chooser" : "sign-in");
        d.source.setLockState(chooserShown ? VHHelperLockState::Unlocked : VHHelperLockState::Softlocked);
        x.setFocus(d.browser.winId());
        ASSERT_TRUE(
            TestEnvironment::waitUntil([&] { return VHFocusReturn::focusedWindow() == d.browser.winId(); }));
        auto interaction = std::make_shared<VHInteraction>(
            VHHelperWindowMode::ChooseLogin, QStringLiteral("bank.com"), nullptr);
        window.open(interaction);
        ASSERT_TRUE(TestEnvironment::waitUntil(
            [&] { return window.isVisible() && VHFocusReturn::focusedWindow() == window.winId(); }));
        EXPECT_EQ(window.page(), chooserShown ? VHHelperWindow::Page::Chooser : VHHelperWindow::Page::Lock);

        x.setFocus(other.winId());
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return interaction->isFinished(); }));
        EXPECT_EQ(interaction->result().item, nullptr);
        EXPECT_FALSE(window.isVisible());
        // Long enough for a focus request to have reached the server and come back.
        QTest::qWait(300);
        EXPECT_EQ(VHFocusReturn::focusedWindow(), other.winId());
    }
}

// One browser request, waiting for its answer on a thread of its own.
std::future<HttpReply> chooserRequest(quint16 port, const QString &url)
{
    const QJsonObject body {{QStringLiteral("command"), QStringLiteral("openHelperWindow")},
                            {QStringLiteral("protocolVersion"), 2},
                            {QStringLiteral("url"), url}};
    return std::async(std::launch::async, [port, body] {
        const int fd = RawClient::connectTo(port);
        if (fd < 0)
            return HttpReply {};
        RawClient::sendAll(fd, RawClient::jsonRequest(port, body));
        HttpReply reply = RawClient::readReply(fd, std::chrono::seconds(90));
        ::close(fd);
        return reply;
    });
}

TEST(HelperWindowEndToEnd, KeysChooseALoginForTheBrowserAndEscapeAnswersNothing)
{
    // The helper's log, printed when the test fails, gives the time of each line.
    qputenv("QT_MESSAGE_PATTERN", "%{time process} %{category}: %{message}");
    HelperProcess helper;
    helper.onDisplay = true;
    // The helper reads the idle time from the X server, whose clock is real: a
    // run of tests leaves the server without input for minutes, past the
    // one-minute auto-lock, and the helper would lock again a tick after the
    // unlock, under the test's keys. Auto-lock is tested on its own.
    helper.settings.insert(VHSettingsKeys::AutoLockEnabled, false);
    ASSERT_TRUE(helper.start(QStringLiteral("e2e")));
    const QString folder = helper.root + QStringLiteral("/sync");
    const QStringList uuids = createDatabase(folder, password,
                                             {QStringLiteral("https://www.bank.com/"), QStringLiteral("https://bank.com/login"),
                                              QStringLiteral("https://mail.example.org/")});
    ASSERT_EQ(uuids.size(), 3);
    QProcess bench;
    bench.setProcessEnvironment(helper.environment());
    // Its reason for failing goes to stderr: a failure here should say it.
    bench.setProcessChannelMode(QProcess::MergedChannels);
    bench.start(TestEnvironment::binary(QStringLiteral("kelva-bench")),
                {QStringLiteral("login"), QStringLiteral("--password"), password, QStringLiteral("--folder"), folder,
                 QStringLiteral("--timeout"), QStringLiteral("60")});
    ASSERT_TRUE(bench.waitForFinished(90000));
    ASSERT_EQ(bench.exitCode(), 0) << bench.readAll().toStdString() << helper.output().toStdString();

    XSession x;
    const auto windowHasKeyboard = [&] { return x.name(x.focus()) == "Kelva"; };
    // The window shows its list once the list is built, and takes the keyboard.
    // Keys are typed only then: the window's X title is "Kelva" on every page,
    // and the helper's log says which page it shows and which row is current.
    const auto listedLine = QStringLiteral("chooser listed: ");
    const auto chooserReady = [&](qsizetype listedBefore) {
        return TestEnvironment::waitUntil(
            [&] { return helper.output().count(listedLine) > listedBefore && windowHasKeyboard(); }, 60000);
    };
    const auto lastListing = [&] {
        const QString log = helper.output();
        const qsizetype at = log.lastIndexOf(listedLine);
        return at < 0 ? QString() : log.mid(at, log.indexOf(u'\n', at) - at);
    };

    std::future<HttpReply> pending = chooserRequest(helper.port, QStringLiteral("https://www.bank.com/signin"));
    ASSERT_TRUE(chooserReady(0)) << helper.output().toStdString();
    ASSERT_EQ(lastListing(), QStringLiteral("chooser listed: 4 rows, current row 0")) << helper.output().toStdString();
    x.key(KeyDown);
    x.key(KeyReturn);
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(60)), std::future_status::ready) << helper.output().toStdString();
    HttpReply reply = pending.get();
    EXPECT_EQ(reply.status, 200);
    // "Login 0" and "Login 1" are the site's, in title order: Down picks the second.
    EXPECT_EQ(reply.json().value(QStringLiteral("item")).toObject().value(QStringLiteral("uuid")).toString(), uuids.at(1))
        << reply.body.toStdString();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !windowHasKeyboard(); }, 30000));

    qsizetype listedBefore = helper.output().count(listedLine);
    pending = chooserRequest(helper.port, QStringLiteral("https://bank.com/"));
    ASSERT_TRUE(chooserReady(listedBefore)) << helper.output().toStdString();
    // Escape with a search typed clears it, and the chooser lists every row
    // again, still waiting; Escape in the empty field closes it.
    listedBefore = helper.output().count(listedLine);
    x.type(QStringLiteral("mail"));
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return helper.output().count(listedLine) > listedBefore && lastListing().startsWith(u"chooser listed: 1 rows"); },
        60000))
        << helper.output().toStdString();
    listedBefore = helper.output().count(listedLine);
    x.key(KeyEscape);
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return helper.output().count(listedLine) > listedBefore && lastListing().startsWith(u"chooser listed: 4 rows"); },
        60000))
        << helper.output().toStdString();
    EXPECT_EQ(pending.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    x.key(KeyEscape);
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(60)), std::future_status::ready) << helper.output().toStdString();
    reply = pending.get();
    EXPECT_EQ(reply.status, 200);
    EXPECT_FALSE(reply.json().contains(QStringLiteral("item"))) << reply.body.toStdString();
    EXPECT_EQ(helper.terminate(), 0);
}

} // namespace
