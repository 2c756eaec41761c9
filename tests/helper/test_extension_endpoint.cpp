/*
 * Sends HTTP requests over a loopback socket to a running server and checks the status, the JSON
 * body and the effect on the window. The server passes requests to the same dispatcher, hand-off
 * and polls the helper uses, while the store, window and hot key are fakes that each test sets up
 * beforehand. Covered are the commands, the matching of hosts, the locked state and a client that
 * hangs up. The last test reads the port setting from the environment and needs no server.
 */
#include "support/HelperFakes.h"
#include "VHAutoLoginPolls.h"
#include "VHHttpServer.h"
#include "VHInteractionHandOff.h"
#include "VHRequestDispatcher.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The whole endpoint as a browser extension meets it: the real server and
// dispatch over a real socket, with the store, window and hot key faked.
class ExtensionEndpoint : public ::testing::Test
{
protected:
    ExtensionEndpoint()
        : handOff(source, views, 10s)
        , polls(hotKey, 10s)
        , dispatcher(source, handOff, polls)
    {
        dispatcher.setAskToSavePasswords([] { return true; });
        VHHttpServer::Options options;
        // Port 0 lets the system pick a free port, so the tests don't clash with a running helper.
        // The port actually chosen is known once the server listens, hence the wait below.
        options.port = 0;
        server = std::make_unique<VHHttpServer>(&dispatcher, options);
        server->start();
        port = server->waitForListening(5s);
    }

    // Blocks until the reply has arrived. The command and version are inserted last, so they
    // replace keys of the same name.
    HttpReply send(const QString &command, QJsonObject object = {})
    {
        object.insert(QStringLiteral("command"), command);
        object.insert(QStringLiteral("protocolVersion"), 2);
        return RawClient::post(port, object);
    }

    FakeLoginSource source;
    FakeViews views;
    FakeHotKey hotKey;
    VHInteractionHandOff handOff;
    VHAutoLoginPolls polls;
    VHRequestDispatcher dispatcher;
    // Declared after the dispatcher it points to, so the server is destroyed first and can't call
    // into a dispatcher that is gone.
    std::unique_ptr<VHHttpServer> server;
    quint16 port = 0;
};

TEST_F(ExtensionEndpoint, EveryCommandOverTheWire)
{
    // Without a listening server every request below would fail for the wrong reason, so the test
    // stops here.
    ASSERT_NE(port, 0);
    const VHItemPtr bank = source.addLogin(QStringLiteral("https://bank.com"), QStringLiteral("anna"));

    HttpReply reply = send(QStringLiteral("getItemsForURL"), {{QStringLiteral("url"), QStringLiteral("https://www.bank.com/")}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json().value(QStringLiteral("items")).toArray(), QJsonArray {bank->toDictionary()});

    reply = send(QStringLiteral("getItemByUuid"), {{QStringLiteral("uuid"), bank->uuid()}});
    EXPECT_EQ(reply.json().value(QStringLiteral("item")).toObject(), bank->toDictionary());

    views.setBehaviour([&](const auto &interaction) { interaction->finishWithItem(bank); });
    reply = send(QStringLiteral("openHelperWindow"), {{QStringLiteral("url"), QStringLiteral("https://bank.com")}});
    EXPECT_EQ(reply.json().value(QStringLiteral("item")).toObject(), bank->toDictionary());

    views.setBehaviour([](const auto &interaction) { interaction->finish(); });
    const QJsonObject fields {{QStringLiteral("url"), QStringLiteral("https://new.org")},
                              {QStringLiteral("username"), QStringLiteral("zoe")},
                              {QStringLiteral("password"), QStringLiteral("pw")}};
    reply = send(QStringLiteral("loginSubmitted"),
                 {{QStringLiteral("item"), QJsonObject {{QStringLiteral("data"), QJsonObject {{QStringLiteral("fields"), fields}}}}}});
    EXPECT_EQ(reply.status, 200);
    // The dispatcher's "resultCode" is not in the body: it travels as the HTTP status, which
    // leaves an empty object when there is no data.
    EXPECT_EQ(reply.json(), QJsonObject());
    EXPECT_EQ(views.openedModes().last(), VHHelperWindowMode::SaveLogin);

    hotKey.setFrontmost(QStringLiteral("browser"));
    // The reply is held back until the shortcut is pressed, so the request runs on another thread.
    auto poll = std::async(std::launch::async, [&] {
        return send(QStringLiteral("waitCommand"), {{QStringLiteral("bundleIdentifier"), QStringLiteral("browser")}});
    });
    // The poll is entered, then the shortcut grabbed: a press comes once both are.
    while (!polls.hasPoll(QStringLiteral("browser")) || !hotKey.isGrabbed())
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(polls.shortcutPressed());
    reply = poll.get();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json(), QJsonObject({{QStringLiteral("command"), QStringLiteral("autoLogin")}}));

    EXPECT_EQ(send(QStringLiteral("nonsense")).status, 400);
}

// A page on a look-alike host is never offered a stored login.
TEST_F(ExtensionEndpoint, PhishingPagesGetNoLogins)
{
    // Either login is offered on bank.com and on hosts below it, so a matching page gets 2 and any
    // other 0.
    source.addLogin(QStringLiteral("https://bank.com/login"));
    source.addLogin(QStringLiteral("https://login.bank.com"));
    // The misses cover hosts that share letters with bank.com at either end, the name used as a
    // prefix, in the query, or before an "@", where it is a user name and the host is evil.net.
    // Pages without a usable host match nothing.
    const struct
    {
        const char *page;
        int offered;
    } cases[] = {
        {"https://bank.com/", 2},
        {"https://www.bank.com/", 2},
        {"https://BANK.COM/", 2},
        {"https://login.bank.com/", 2},
        {"https://other.login.bank.com/", 2},
        {"https://evilbank.com/", 0},
        {"https://bank.com.evil.net/", 0},
        {"https://ank.com/", 0},
        {"https://bank.co/", 0},
        {"https://evil.net/?next=bank.com", 0},
        {"https://bank.com@evil.net/", 0},
        {"", 0},
        {".", 0},
    };
    // Handed to a handler thread, and answered at once from a kept index.
    for (const bool atOnce : {false, true}) {
        source.setKeepsIndex(atOnce);
        for (const auto &c : cases) {
            const HttpReply reply
                = send(QStringLiteral("getItemsForURL"), {{QStringLiteral("url"), QString::fromUtf8(c.page)}});
            EXPECT_EQ(reply.status, 200) << c.page << (atOnce ? " at once" : "");
            // A missing "items" key counts as 0 too, so this checks that nothing was offered, not
            // the shape of the answer.
            EXPECT_EQ(reply.json().value(QStringLiteral("items")).toArray().size(), c.offered)
                << c.page << (atOnce ? " at once" : "");
        }
    }
}

TEST_F(ExtensionEndpoint, LockedHelperAnswersWithoutLogins)
{
    const VHItemPtr bank = source.addLogin(QStringLiteral("https://bank.com"));
    // With the index kept, look-ups could be answered at once; the lock has to prevent that as
    // well.
    source.setKeepsIndex(true);
    source.setLockState(VHHelperLockState::Softlocked);
    // The window hands back a login although the helper stays locked, so the empty bodies below
    // show that it is withheld.
    views.setBehaviour([&](const auto &interaction) { interaction->finishWithItem(bank); });

    EXPECT_EQ(send(QStringLiteral("getItemByUuid"), {{QStringLiteral("uuid"), bank->uuid()}}).json(), QJsonObject());
    EXPECT_EQ(send(QStringLiteral("getItemsForURL"), {{QStringLiteral("url"), QStringLiteral("bank.com")}}).json(),
              QJsonObject());
    EXPECT_EQ(send(QStringLiteral("openHelperWindow"), {{QStringLiteral("url"), QStringLiteral("bank.com")}}).json(),
              QJsonObject());
}

TEST_F(ExtensionEndpoint, AClientThatLeavesEndsItsInteraction)
{
    // Uses a bare socket instead of send(), because the test has to hang up while the request is
    // still waiting.
    const int fd = RawClient::connectTo(port);
    ASSERT_TRUE(RawClient::sendAll(fd, RawClient::jsonRequest(port, {{QStringLiteral("command"), QStringLiteral("openHelperWindow")},
                                                                    {QStringLiteral("protocolVersion"), 2},
                                                                    {QStringLiteral("url"), QStringLiteral("a.org")}})));
    // Hanging up makes sense as a test once the interaction is running, so wait for its window
    // first.
    ASSERT_TRUE(views.waitForOpen());
    // Busy meanwhile: answered at once, without data.
    EXPECT_EQ(send(QStringLiteral("openHelperWindow"), {{QStringLiteral("url"), QStringLiteral("b.org")}}).json(),
              QJsonObject());
    ::close(fd);
    // The server notices the closed socket on its own time, so the result is polled for. Exactly
    // one close is expected, as the refused request for b.org opened no window.
    pollUntil([&] { return views.closeCount() != 0; });
    EXPECT_EQ(views.closeCount(), 1);
    // The hand-off may become free a moment after the window has closed, so this is waited for
    // separately.
    pollUntil([&] { return !handOff.isBusy(); });
    EXPECT_FALSE(handOff.isBusy());
}

TEST(ExtensionEndpointPort, ComesFromTheEnvironment)
{
    // Clears a value inherited from the shell, so the default is really what gets tested.
    qunsetenv("KELVA_HELPER_PORT");
    EXPECT_EQ(VHHttpServer::portFromEnvironment(), 19992);
    qputenv("KELVA_HELPER_PORT", "23456");
    EXPECT_EQ(VHHttpServer::portFromEnvironment(), 23456);
    // 99999 is above 65535, the highest port. Cut down to 16 bits it would turn into 34463, so the
    // default is expected instead.
    qputenv("KELVA_HELPER_PORT", "99999");
    EXPECT_EQ(VHHttpServer::portFromEnvironment(), 19992);
    // The environment belongs to the whole process, so it is cleared again for the tests that run
    // later.
    qunsetenv("KELVA_HELPER_PORT");
}

} // namespace
