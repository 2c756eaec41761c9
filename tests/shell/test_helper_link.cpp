// The main program's side of the link to KelvaHelper, against a fake helper.
#include "GenerousWait.h"
#include "TestEnvironment.h"
#include "VHBroadcasterWindow.h"
#include "VHLoginItem.h"
#include "VHMessageLabel.h"
#include "VHTiming.h"
#include "support/ShellFixture.h"

#include <QAccessible>
#include <QCborMap>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {
QCborMap lastConfiguration(const FakeHelper &helper)
{
    for (qsizetype i = helper.messages.size() - 1; i >= 0; --i) {
        if (helper.messages.at(i).op == u"doChangeConfiguration")
            return helper.messages.at(i).args.at(0).toMap();
    }
    return {};
}

// The main program handles the helper's messages one after another, in the
// order they came. Once a report sent after them is heard, the messages before
// it have all been handled, however long the machine took: a check of what
// they did (or did not do) is then not a guess about time.
bool handledSoFar(ShellFixture &f)
{
    static int sent = 0;
    const QString marker = QStringLiteral("handled-%1").arg(++sent);
    bool heard = false;
    const QMetaObject::Connection connection = QObject::connect(
        f.helper.get(), &VHHelperProxy::extensionPortHeld, [&](const QString &user) { heard = heard || user == marker; });
    f.fakeHelper->sendToMain(QStringLiteral("doReportPortHeld"), {marker});
    const bool handled = TestEnvironment::waitUntil([&] { return heard; }, TestEnvironment::GenerousWaitMs);
    QObject::disconnect(connection);
    return handled;
}
} // namespace

TEST(HelperLink, ConfigurationCarriesTheSixForwardedPreferences)
{
    ShellFixture f;
    f.defaults->setValue(QStringLiteral("AutoLockTimeout"), 9);
    f.helper->changeConfiguration();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return f.fakeHelper->count(QStringLiteral("doChangeConfiguration")) == 1; }));
    const QCborMap map = lastConfiguration(*f.fakeHelper);
    EXPECT_EQ(map.size(), 6);
    EXPECT_EQ(map.value(QStringLiteral("AutoLockTimeout")).toInteger(), 9);
    EXPECT_TRUE(map.value(QStringLiteral("AutoLockEnabled")).toBool());
    EXPECT_FALSE(map.value(QStringLiteral("ShortcutKeyAutoLogin")).toByteArray().isEmpty());

    // Without any shortcut (nothing registered, nothing stored) the key is left out.
    Defaults bare(f.root + QStringLiteral("/bare.conf"));
    VHHelperProxy other(*f.store, bare, std::make_unique<FakeLoginItem>(f.loginItem), QString());
    EXPECT_FALSE(other.configurationDictionary().contains(QStringLiteral("ShortcutKeyAutoLogin")));
    other.shutdown();

    // A local store without folder or token: only the type.
    f.defaults->setValue(QStringLiteral("StorageType"), 1);
    const QCborMap storage = f.helper->storageConfigurationDictionary();
    EXPECT_EQ(storage.size(), 1);
    EXPECT_EQ(storage.value(QStringLiteral("StorageType")).toInteger(), 1);
}

TEST(HelperLink, RestartStopsStartsConnectsAndConfigures)
{
    ShellFixture f;
    f.helper->stopAndStartAtLaunch();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return f.fakeHelper->count(QStringLiteral("doChangeConfiguration")) == 1; }));
    EXPECT_EQ(f.loginItem->disabled.load(), 1);
    EXPECT_EQ(f.loginItem->enabled.load(), 1);
    EXPECT_FALSE(lastConfiguration(*f.fakeHelper).contains(QStringLiteral("StorageType"))); // nothing set up yet

    // Once a database is set up, every start also tells the helper where it is,
    // from the stored settings (the store is configured from them only later).
    f.defaults->setValue(QStringLiteral("StorageType"), 3);
    f.defaults->setValue(QStringLiteral("StorageURL"), QStringLiteral("/home/ann/Sync"));
    f.helper->stopAndStartAtLaunch();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return f.fakeHelper->count(QStringLiteral("doChangeConfiguration")) == 3; }));
    const QCborMap storage = lastConfiguration(*f.fakeHelper);
    EXPECT_EQ(storage.value(QStringLiteral("StorageType")).toInteger(), 3);
    EXPECT_EQ(storage.value(QStringLiteral("StorageURL")).toString(), QStringLiteral("/home/ann/Sync"));
}

TEST(HelperLink, MessagesFromTheHelperAreCheckedBeforeTheyAct)
{
    ShellFixture f;
    // Before any database is configured a login has nothing to open.
    f.helper->sendLoginIfNeeded();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return f.fakeHelper->connected(); }));
    f.fakeHelper->sendToMain(QStringLiteral("doLogin"), {QStringLiteral("right password")});
    ASSERT_TRUE(handledSoFar(f));
    EXPECT_TRUE(f.store->getPassword().isNull());

    f.useNewDatabase(QStringLiteral("link"), QStringLiteral("right password"));
    auto window = f.makeWindow();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return f.fakeHelper->count(QStringLiteral("doSendLoginIfNeeded")) == 2; }));

    // Malformed: wrong argument types or counts change nothing.
    f.fakeHelper->sendToMain(QStringLiteral("doLogin"), {42});
    f.fakeHelper->sendToMain(QStringLiteral("doLogin"), {QStringLiteral("a"), QStringLiteral("b")});
    f.fakeHelper->sendToMain(QStringLiteral("doLogin"), {QString(5000, u'x')});
    f.fakeHelper->sendToMain(QStringLiteral("somethingElse"), {});
    ASSERT_TRUE(handledSoFar(f));
    EXPECT_TRUE(f.store->getPassword().isNull());

    // The helper's login unlocks the main window without typing.
    f.fakeHelper->sendToMain(QStringLiteral("doLogin"), {QStringLiteral("right password")});
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !window->isLocked(); }));

    // A different password never replaces the one in use.
    f.fakeHelper->sendToMain(QStringLiteral("doLogin"), {QStringLiteral("another password")});
    ASSERT_TRUE(handledSoFar(f));
    EXPECT_EQ(f.store->getPassword(), QStringLiteral("right password"));
    EXPECT_FALSE(window->isLocked());

    // The helper's logout locks.
    f.fakeHelper->sendToMain(QStringLiteral("doLogout"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window->isLocked(); }));
}

TEST(HelperLink, AnotherAccountHoldingTheExtensionPortIsPassedOn)
{
    ShellFixture f;
    QStringList heard;
    QObject::connect(f.helper.get(), &VHHelperProxy::extensionPortHeld, [&](const QString &user) { heard.append(user); });
    f.helper->sendLoginIfNeeded();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return f.fakeHelper->connected(); }));
    f.fakeHelper->sendToMain(QStringLiteral("doReportPortHeld"), {42});
    f.fakeHelper->sendToMain(QStringLiteral("doReportPortHeld"), {QString(5000, u'x')});
    f.fakeHelper->sendToMain(QStringLiteral("doReportPortHeld"), {QStringLiteral("nobody")});
    f.fakeHelper->sendToMain(QStringLiteral("doReportPortHeld"), {QString()});
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard, (QStringList {QStringLiteral("nobody"), QString()}));
}

TEST(HelperLink, SendsWithoutAHelperReturnAtOnceAndTheNextSendConnects)
{
    ShellFixture f;
    const QString socket = VHIpcServer::socketPath(QStringLiteral("nobody-listens"));
    VHHelperProxy lonely(*f.store, *f.defaults, std::make_unique<FakeLoginItem>(f.loginItem), socket);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 20; ++i) {
        lonely.login(QStringLiteral("pw"));
        lonely.logout();
        lonely.changeConfiguration();
    }
    EXPECT_LT(clock.elapsed(), 1000); // queued, not sent, on this thread
    lonely.shutdown(); // everything was dropped: no helper, no hang
    FakeHelper late(socket);
    VHHelperProxy again(*f.store, *f.defaults, std::make_unique<FakeLoginItem>(f.loginItem), socket);
    again.logout();
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return late.count(QStringLiteral("doLogout")) == 1; }));
    again.shutdown();
}

TEST(HelperLink, ThePasswordGoesOnlyToTheHelperProgram)
{
    ShellFixture f;
    f.helper->setPasswordRecipientCheck({}); // the real check: this test program is not KelvaHelper
    f.helper->login(QStringLiteral("secret"));
    f.helper->logout();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return f.fakeHelper->count(QStringLiteral("doLogout")) == 1; }));
    EXPECT_EQ(f.fakeHelper->count(QStringLiteral("doLogin")), 0);
    EXPECT_FALSE(VHXdgLoginItem::isHelperProcess(::getpid()));
}

// A helper that ends without being asked to is started again and gets what it
// got at start: the preferences, where the database is, and the password while
// the window is unlocked. One that keeps ending is left down and the window says
// so until a helper answers again; one that was told to stop stays stopped.
TEST(HelperLink, AHelperThatEndsIsStartedAgainUpToALimitAndTheWindowSaysWhenItStaysDown)
{
    ShellFixture f;
    // The limit counts restarts within a period that scales with the pauses:
    // slow enough here that the whole test fits in it on a busy machine.
    VHTiming::setScale(0.05);
    const QString password = QStringLiteral("right password");
    const QString folder = f.useNewDatabase(QStringLiteral("restart"), password);
    auto window = f.makeWindow();
    ASSERT_TRUE(f.unlock(*window, password));
    auto *notice = window->window()->findChild<VHMessageLabel *>(QStringLiteral("noticeLabel"));
    ASSERT_NE(notice, nullptr);

    // Starting the helper (on the link's thread) makes a new fake one.
    std::atomic<int> started = 0;
    const auto stopActing = qScopeGuard([&] { f.loginItem->act = {}; });
    f.loginItem->act = [&](bool enabled) {
        if (enabled) {
            QMetaObject::invokeMethod(
                qApp,
                [&] {
                    // The one before goes first: it takes its socket file with it.
                    f.fakeHelper.reset();
                    f.fakeHelper = std::make_unique<FakeHelper>(f.helperSocket);
                    ++started;
                },
                Qt::BlockingQueuedConnection);
        }
        return true;
    };
    const auto relinked = [&] {
        return f.fakeHelper && f.fakeHelper->count(QStringLiteral("doChangeConfiguration")) == 2
            && f.fakeHelper->ops().contains(QStringLiteral("doLogin"));
    };
    f.helper->stopAndStartAtLaunch();
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return started == 1 && f.fakeHelper->count(QStringLiteral("doChangeConfiguration")) == 2; }));

    for (int restart = 1; restart <= VHHelperProxy::RestartLimit; ++restart) {
        f.fakeHelper.reset(); // it ends
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return started == 1 + restart && relinked(); }))
            << "restart " << restart;
        const QCborMap storage = lastConfiguration(*f.fakeHelper);
        EXPECT_EQ(storage.value(QStringLiteral("StorageURL")).toString(), folder);
        EXPECT_EQ(f.fakeHelper->messages.last().args.at(0).toString(), password);
        EXPECT_TRUE(notice->isHidden());
    }

    // Once more within the period: it stays down, and the window says so, on the
    // lock screen too.
    f.fakeHelper.reset();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !notice->isHidden(); }));
    EXPECT_EQ(started, 1 + VHHelperProxy::RestartLimit);
    EXPECT_TRUE(notice->text().startsWith(QStringLiteral("KelvaHelper is not running")));
    QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(notice);
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard->text(QAccessible::Name), notice->text());
    window->lock();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return window->isLocked(); }));
    EXPECT_FALSE(notice->isHidden());

    // A helper started by hand answers the next message: the notice goes.
    f.fakeHelper = std::make_unique<FakeHelper>(f.helperSocket);
    f.helper->changeConfiguration();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return notice->isHidden(); }));

    // Told to stop, it is not started again, whatever is sent later.
    f.helper->stopHelper();
    f.fakeHelper.reset();
    f.helper->changeConfiguration();
    QTest::qWait(VHTiming::ms(VHHelperProxy::RestartPauseSeconds) * 4);
    EXPECT_EQ(started, 1 + VHHelperProxy::RestartLimit);
    EXPECT_TRUE(notice->isHidden());

    // One that cannot be started at all is said at once.
    f.loginItem->act = [](bool enabled) { return !enabled; };
    f.helper->startHelper();
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !notice->isHidden(); }));
}
