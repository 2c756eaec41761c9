/*
 * Feeds JSON requests straight into the request dispatcher, with no socket between, and checks
 * both the JSON that comes back and the window modes opened on the way. The store, the window and
 * the hot key are fakes: a test first scripts the window with setBehaviour() and picks a lock
 * state, then sends the request, because the call does not return before the interaction has
 * ended. Two tests leave the dispatcher out and drive the interaction hand-off directly, from many
 * threads and with a client that goes away. The last one compares the immediate look-up path with
 * the ordinary one, request by request.
 */
#include "support/HelperFakes.h"
#include "VHAutoLoginPolls.h"
#include "VHClock.h"
#include "VHHostMatcher.h"
#include "VHInteractionHandOff.h"
#include "VHRequestDispatcher.h"
#include "VHUtils.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace std::chrono_literals;
using Mode = VHHelperWindowMode;

namespace {

// The command and version go in after the extra keys, so they win over keys of the same name. The
// version is a QJsonValue so that a test can send a string, a huge number or, with Undefined, no
// version at all.
QJsonObject request(const QString &command, const QJsonObject &extra = {}, const QJsonValue &version = 2)
{
    QJsonObject object = extra;
    object.insert(QStringLiteral("command"), command);
    // Undefined means the key is left out altogether, which is how the "no version" case is made.
    if (!version.isUndefined())
        object.insert(QStringLiteral("protocolVersion"), version);
    return object;
}

// Nests the fields under "data", the shape "loginSubmitted" and "openHelperWindow" take. A "data"
// key in the extra object is replaced, so a test that wants more inside it has to edit the
// finished item.
QJsonObject submittedItem(const QJsonObject &fields, const QJsonObject &extra = {})
{
    QJsonObject item = extra;
    item.insert(QStringLiteral("data"), QJsonObject {{QStringLiteral("fields"), fields}});
    return item;
}

// Gives a complete set of fields; tests that need one missing write the object out by hand.
QJsonObject loginFields(const QString &url, const QString &username, const QString &password)
{
    return {{QStringLiteral("url"), url}, {QStringLiteral("username"), username}, {QStringLiteral("password"), password}};
}

// A missing or non-numeric code reads as 0, so it can't pass for 200 or 400.
int status(const QJsonObject &answer)
{
    return answer.value(QStringLiteral("resultCode")).toInt();
}

// googletest builds a new fixture for each test, so logins, lock state, window behaviour and
// counters start afresh every time.
class DispatchTest : public ::testing::Test
{
protected:
    // The short poll time lets a "waitCommand" that nobody answers come back after about 100 ms.
    // The 5 s for the hand-off is a safety net for a window that no behaviour closes.
    DispatchTest()
        : handOff(source, views, 5s)
        , polls(hotKey, 100ms)
        , dispatcher(source, handOff, polls)
    {
        // The callback reads the member at the time of the call, so a test can flip askToSave
        // between two requests.
        dispatcher.setAskToSavePasswords([this] { return askToSave; });
        // The half second tells two kinds of time apart: item dates are expected as whole seconds,
        // 700000000, while the password history keeps 700000000.5.
        clock.setSecondsSinceReferenceDate(700000000.5);
    }

    // Runs the request on the test's own thread, so whatever is to end the interaction has to be
    // in place before the call.
    QJsonObject handle(const QJsonObject &object) { return dispatcher.handleRequest(object, nullptr); }

    // The order of the members matters: the hand-off is built from the source and the views, the
    // polls from the hot key, and the dispatcher from the source, the hand-off and the polls.
    // Destruction runs the other way, so the dispatcher goes before what it was given.
    VHManualClock clock;
    FakeLoginSource source;
    FakeViews views;
    FakeHotKey hotKey;
    VHInteractionHandOff handOff;
    VHAutoLoginPolls polls;
    VHRequestDispatcher dispatcher;
    bool askToSave = true;
};

// Each case gives the expected status and the windows it may open. A version mismatch is no error
// to the caller: it answers 200 without data and tells the user through a window instead.
TEST_F(DispatchTest, CommandsAndProtocolVersions)
{
    // Closes each window as soon as it opens; otherwise every case with a version mismatch would
    // sit out the hand-off's time-out.
    views.setBehaviour([](const auto &interaction) { interaction->finish(); });
    struct Case
    {
        const char *name;
        QJsonObject request;
        int status;
        QList<Mode> window; // what the window was asked to show
    };
    const QJsonObject query {{QStringLiteral("url"), QStringLiteral("https://nowhere.example")}};
    // The version is judged before the command: "fly" at version 1 gets 200 and the outdated
    // window, but 400 at version 2. The long poll is exempt, so version 7 opens nothing. A number
    // such as 1e300, which fits no integer, counts as an old version, not a newer one. Values of
    // the wrong JSON type are refused with 400.
    const Case cases[] = {
        {"current version", request(QStringLiteral("getItemsForURL"), query), 200, {}},
        {"version as a string", request(QStringLiteral("getItemsForURL"), query, QStringLiteral("2")), 200, {}},
        {"older version", request(QStringLiteral("getItemsForURL"), query, 1), 200, {Mode::ExtensionOutdated}},
        {"no version", request(QStringLiteral("getItemsForURL"), query, QJsonValue::Undefined), 200,
         {Mode::ExtensionOutdated}},
        {"newer version", request(QStringLiteral("getItemsForURL"), query, 3), 200, {Mode::ApplicationOutdated}},
        {"version out of range", request(QStringLiteral("getItemsForURL"), query, 1e300), 200,
         {Mode::ExtensionOutdated}},
        {"unknown command of an old version", request(QStringLiteral("fly"), {}, 1), 200, {Mode::ExtensionOutdated}},
        {"long poll at any version", request(QStringLiteral("waitCommand"), {}, 7), 200, {}},
        {"unknown command", request(QStringLiteral("fly")), 400, {}},
        {"no command", QJsonObject {{QStringLiteral("protocolVersion"), 2}}, 400, {}},
        {"command not a string", QJsonObject {{QStringLiteral("command"), 5}, {QStringLiteral("protocolVersion"), 2}},
         400, {}},
        {"url not a string", request(QStringLiteral("getItemsForURL"), {{QStringLiteral("url"), 5}}), 400, {}},
        {"uuid not a string", request(QStringLiteral("getItemByUuid"), {{QStringLiteral("uuid"), true}}), 400, {}},
        {"item not an object", request(QStringLiteral("openHelperWindow"), {{QStringLiteral("item"), 1}}), 400, {}},
        {"data not an object",
         request(QStringLiteral("loginSubmitted"), {{QStringLiteral("item"), QJsonObject {{QStringLiteral("data"), 2}}}}),
         400, {}},
        {"bundle identifier not a string",
         request(QStringLiteral("waitCommand"), {{QStringLiteral("bundleIdentifier"), 3}}), 400, {}},
    };
    for (const Case &c : cases) {
        // The list of opened modes grows over the whole loop. Remembering its length first lets
        // mid(opened) pick out just the modes this case added.
        const int opened = views.openCount();
        const QJsonObject answer = handle(c.request);
        EXPECT_EQ(status(answer), c.status) << c.name;
        EXPECT_EQ(views.openedModes().mid(opened), c.window) << c.name;
        // A size of 1 means the result code stands alone, with no logins beside it. Cases that
        // answer 200 without a window are left out, as they may carry "items".
        if (!c.window.isEmpty() || c.status == 400) {
            EXPECT_EQ(answer.size(), 1) << c.name;
        }
    }
    // No JSON object at all, as opposed to one without a command, is refused in the same way.
    EXPECT_EQ(status(dispatcher.handleRequest(std::nullopt, nullptr)), 400);
}

TEST_F(DispatchTest, LoginsLeaveOnlyWhileUnlocked)
{
    const VHItemPtr bank = source.addLogin(QStringLiteral("https://bank.com/login"), QStringLiteral("anna"));
    // This host ends in the letters "bank.com" without being a subdomain of it, so a plain
    // comparison of endings would wrongly offer eve's login for the query below.
    source.addLogin(QStringLiteral("https://evilbank.com"), QStringLiteral("eve"));
    const QJsonObject query = request(QStringLiteral("getItemsForURL"),
                                      {{QStringLiteral("url"), QStringLiteral("https://www.bank.com/")}});
    const QJsonObject byUuid = request(QStringLiteral("getItemByUuid"), {{QStringLiteral("uuid"), bank->uuid()}});

    // Unlocked: answered at once, no window.
    QJsonObject answer = handle(query);
    EXPECT_EQ(answer.value(QStringLiteral("items")).toArray(), QJsonArray {bank->toDictionary()});
    EXPECT_EQ(handle(byUuid).value(QStringLiteral("item")).toObject(), bank->toDictionary());
    // An unknown uuid, and on the next line a missing one, still succeed, but the answer holds the
    // result code and no "item" key.
    EXPECT_EQ(handle(request(QStringLiteral("getItemByUuid"), {{QStringLiteral("uuid"), QStringLiteral("X")}})).size(), 1);
    EXPECT_EQ(handle(request(QStringLiteral("getItemByUuid"))).size(), 1);
    answer = handle(request(QStringLiteral("getItemsForURL"), {{QStringLiteral("url"), QStringLiteral("other.org")}}));
    // While unlocked, a host without logins gives an empty "items" array. That differs from the
    // locked answers below, where the key is absent; an absent key would not compare equal here.
    EXPECT_EQ(answer.value(QStringLiteral("items")), QJsonArray());
    EXPECT_EQ(views.openCount(), 0);

    for (const auto state : {VHHelperLockState::Softlocked, VHHelperLockState::Hardlocked}) {
        source.setLockState(state);
        // A look-up by uuid is answered without data while locked and opens no window, unlike the
        // look-up by URL that follows.
        EXPECT_EQ(handle(byUuid), QJsonObject({{QStringLiteral("resultCode"), 200}}));
        // The query shows the lock screen; the user walks away.
        views.setBehaviour([](const auto &interaction) { interaction->finish(); });
        EXPECT_EQ(handle(query), QJsonObject({{QStringLiteral("resultCode"), 200}}));
        // A window that hands logins back while the helper is still locked is not believed.
        views.setBehaviour([&](const auto &interaction) { interaction->finishWithItems({bank}); });
        EXPECT_EQ(handle(query), QJsonObject({{QStringLiteral("resultCode"), 200}}));
    }
    // Two lock states with two URL queries each make four windows. The uuid look-ups would show up
    // here as extra entries if they opened one.
    EXPECT_EQ(views.openedModes(), QList<Mode>(4, Mode::Query));

    // The user unlocks in the window; the query answers with the site's logins.
    views.setBehaviour([&](const auto &interaction) {
        // The unlock has to come before the finish: as the loop above shows, logins handed back
        // while the source is still locked are dropped. The source is still hard-locked from the
        // last round at this point.
        source.setLockState(VHHelperLockState::Unlocked);
        interaction->finishWithItems(VHHostMatcher::matchingItems(source, interaction->hostName()));
    });
    EXPECT_EQ(handle(query).value(QStringLiteral("items")).toArray(), QJsonArray {bank->toDictionary()});
}

TEST_F(DispatchTest, ChooserHandsBackTheChosenLogin)
{
    const VHItemPtr bank = source.addLogin(QStringLiteral("https://bank.com"));
    views.setBehaviour([&](const auto &interaction) {
        EXPECT_EQ(interaction->mode(), Mode::ChooseLogin);
        EXPECT_EQ(interaction->hostName(), QStringLiteral("bank.com"));
        interaction->finishWithItem(bank);
    });
    const QJsonObject answer = handle(request(QStringLiteral("openHelperWindow"),
                                              {{QStringLiteral("url"), QStringLiteral("https://www.bank.com/a")},
                                               {QStringLiteral("type"), 1}}));
    EXPECT_EQ(answer.value(QStringLiteral("item")).toObject(), bank->toDictionary());
    EXPECT_EQ(status(answer), 200);
}

// A page controls what it submits, so just the login fields and form fields may survive. The uuid,
// type, title, dates and password history are set by the helper, whatever the request says.
TEST_F(DispatchTest, SubmittedLoginIsBuiltFromTheRequestWithOurOwnDates)
{
    source.addLogin(QStringLiteral("https://bank.com"), QStringLiteral("anna"), QStringLiteral("old"));
    // Shares ownership of the interaction, so it can still be inspected after the request has
    // returned.
    std::shared_ptr<VHInteraction> shown;
    views.setBehaviour([&](const auto &interaction) {
        shown = interaction;
        interaction->finish();
    });
    // Each value differs from what the helper is expected to set, so any one that is copied
    // through fails a check below.
    const QJsonObject crafted {
        {QStringLiteral("uuid"), QStringLiteral("11111111-1111-1111-1111-111111111111")},
        {QStringLiteral("type"), 5001},
        {QStringLiteral("title"), QStringLiteral("Crafted")},
        {QStringLiteral("dateTrashed"), 5},
        {QStringLiteral("dateFavorited"), 6},
        {QStringLiteral("dateCreated"), 7},
        {QStringLiteral("dateLastUsed"), 8},
        {QStringLiteral("dateModified"), 9},
    };
    QJsonObject item = submittedItem(loginFields(QStringLiteral("https://www.new.org/x"), QStringLiteral("zoe"),
                                                 QStringLiteral("pw")),
                                     crafted);
    // QJsonObject hands out a copy here, so the changed object has to be put back into the item
    // afterwards.
    QJsonObject data = item.value(QStringLiteral("data")).toObject();
    data.insert(QStringLiteral("formFields"), QJsonArray {QJsonObject {{QStringLiteral("name"), QStringLiteral("u")}}});
    data.insert(QStringLiteral("passwordHistory"), QStringLiteral("forged"));
    data.insert(QStringLiteral("_passwordHistory"), QStringLiteral("forged too"));
    item.insert(QStringLiteral("data"), data);

    EXPECT_EQ(handle(request(QStringLiteral("loginSubmitted"), {{QStringLiteral("item"), item}})),
              QJsonObject({{QStringLiteral("resultCode"), 200}}));
    // The lines below dereference the pointer, so the test stops here if no window was opened.
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->mode(), Mode::SaveLogin);
    const VHItemPtr login = shown->savableItem();
    EXPECT_TRUE(VHUtils::isCanonicalUUID(login->uuid()));
    EXPECT_NE(login->uuid(), crafted.value(QStringLiteral("uuid")).toString());
    EXPECT_EQ(login->type(), 1001);
    EXPECT_EQ(login->title(), QStringLiteral("new.org"));
    EXPECT_EQ(login->dateCreated(), 700000000);
    EXPECT_EQ(login->dateModified(), 700000000);
    EXPECT_EQ(login->dateTrashed(), 0);
    EXPECT_EQ(login->dateFavorited(), 0);
    EXPECT_EQ(login->dateLastUsed(), 0);
    EXPECT_EQ(login->dataValue(QStringLiteral("formFields")), data.value(QStringLiteral("formFields")));
    // The history starts with one entry, the submitted password stamped with the current time. The
    // forged "passwordHistory" is overwritten, and the variant with an underscore is dropped.
    const QJsonObject history {{QStringLiteral("password"),
                                QJsonArray {QJsonObject {{QStringLiteral("value"), QStringLiteral("pw")},
                                                         {QStringLiteral("timestamp"), 700000000.5}}}}};
    EXPECT_EQ(login->dataValue(QStringLiteral("passwordHistory")), history);
    EXPECT_FALSE(login->data().contains(QStringLiteral("_passwordHistory")));

    // "openHelperWindow" with a submitted item is the same; a changed password offers the update.
    item = submittedItem(loginFields(QStringLiteral("https://login.bank.com"), QStringLiteral("anna"), QStringLiteral("new")));
    // login.bank.com is matched to the login stored for bank.com, and the user name is the same,
    // so the differing password leads to an update rather than a second login. The behaviour set
    // above is still active and points "shown" at this new interaction.
    handle(request(QStringLiteral("openHelperWindow"), {{QStringLiteral("item"), item}}));
    EXPECT_EQ(shown->mode(), Mode::UpdateLogin);
    // The item offered for updating still holds the stored password; nothing changes before the
    // user has agreed.
    EXPECT_EQ(shown->updateableItem()->field(QStringLiteral("password")).toString(), QStringLiteral("old"));
}

// Each submission is acknowledged with a bare 200, whether or not a window follows, so the answer
// doesn't tell the page if the login was already known.
TEST_F(DispatchTest, SubmissionsThatShowNothing)
{
    source.addLogin(QStringLiteral("https://bank.com"), QStringLiteral("anna"), QStringLiteral("same"));
    views.setBehaviour([](const auto &interaction) { interaction->finish(); });
    const auto submit = [&](const QJsonObject &fields) {
        return handle(request(QStringLiteral("loginSubmitted"), {{QStringLiteral("item"), submittedItem(fields)}}));
    };
    const QJsonObject ok {{QStringLiteral("resultCode"), 200}};

    EXPECT_EQ(submit({{QStringLiteral("url"), QStringLiteral("https://a.org")}}), ok);       // no user name
    EXPECT_EQ(submit({{QStringLiteral("username"), QStringLiteral("x")}}), ok);             // no host
    // User name and password equal the stored ones, so there is nothing to save. The bare host
    // "bank.com" without a scheme is enough to find the login.
    EXPECT_EQ(submit(loginFields(QStringLiteral("bank.com"), QStringLiteral("anna"), QStringLiteral("same"))), ok);
    source.setLockState(VHHelperLockState::Softlocked);
    // The same holds while soft-locked: the comparison with the stored login still works, so no
    // lock screen is needed.
    EXPECT_EQ(submit(loginFields(QStringLiteral("bank.com"), QStringLiteral("anna"), QStringLiteral("same"))), ok);
    askToSave = false;
    // This login is new, so the setting alone keeps the window shut.
    EXPECT_EQ(submit(loginFields(QStringLiteral("new.org"), QStringLiteral("anna"), QStringLiteral("p"))), ok);
    EXPECT_EQ(views.openCount(), 0);

    // Hard-locked: the lock screen comes first and the window decides after the unlock.
    askToSave = true;
    source.setLockState(VHHelperLockState::Hardlocked);
    // The very submission that showed nothing before now opens a window: while hard-locked, the
    // dispatcher does not settle whether the login is already stored.
    EXPECT_EQ(submit(loginFields(QStringLiteral("bank.com"), QStringLiteral("anna"), QStringLiteral("same"))), ok);
    EXPECT_EQ(views.openedModes(), QList<Mode> {Mode::SubmittedLogin});
}

TEST_F(DispatchTest, LongPollAnswersAutoLogin)
{
    hotKey.setFrontmost(QStringLiteral("browser"));
    // Uses its own polls with a long time, since the fixture's 100 ms could run out before the
    // shortcut is pressed.
    VHAutoLoginPolls longPolls(hotKey, 10s);
    VHRequestDispatcher longDispatcher(source, handOff, longPolls);
    // The request blocks until the shortcut or the time-out, so it needs a thread of its own while
    // the test presses the key.
    auto answer = std::async(std::launch::async, [&] {
        return longDispatcher.handleRequest(
            request(QStringLiteral("waitCommand"), {{QStringLiteral("bundleIdentifier"), QStringLiteral("browser")}}),
            nullptr);
    });
    // A press before the poll is registered would find nobody to answer, so the test waits for it
    // first.
    while (!longPolls.hasPoll(QStringLiteral("browser")))
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(longPolls.shortcutPressed());
    EXPECT_EQ(answer.get(), QJsonObject({{QStringLiteral("resultCode"), 200},
                                         {QStringLiteral("command"), QStringLiteral("autoLogin")}}));
    // This one goes to the fixture's own dispatcher and names no bundle. It ends with a plain 200
    // and no "command", which tells the extension that there is nothing to do.
    EXPECT_EQ(handle(request(QStringLiteral("waitCommand"))), QJsonObject({{QStringLiteral("resultCode"), 200}}));
}

// Many requests at once want the window: one interaction runs at a time, each
// request gets its own interaction's result or nothing, never another's.
TEST(InteractionHandOff, OneInteractionAtATimeUnderManyThreads)
{
    FakeLoginSource source;
    FakeViews views;
    VHInteractionHandOff handOff(source, views, 5s);
    // Finishing from another thread after 2 ms keeps each window open long enough for other
    // requests to run into it. The thread holds its own shared pointer, as it is detached. The
    // item's title is the host, which makes a mixed-up result visible.
    views.setBehaviour([](const std::shared_ptr<VHInteraction> &interaction) {
        std::thread([interaction] {
            std::this_thread::sleep_for(2ms);
            interaction->finishWithItem(VHItem::itemWithTitle(interaction->hostName()));
        }).detach();
    });
    // 32 threads with 20 requests each make 640 requests, each with a host of its own such as
    // "host3-7.example".
    constexpr int Threads = 32;
    std::vector<std::future<std::pair<QString, VHInteractionResult>>> results;
    for (int t = 0; t < Threads; ++t) {
        results.push_back(std::async(std::launch::async, [&handOff, t] {
            std::pair<QString, VHInteractionResult> last;
            for (int i = 0; i < 20; ++i) {
                const QString host = QStringLiteral("host%1-%2.example").arg(t).arg(i);
                VHInteractionResult result = handOff.openWithMode(Mode::ChooseLogin, host, nullptr, nullptr);
                // An empty item means the window was taken, which is allowed. A wrong title is
                // returned at once, so a later good result can't hide it and the check on the main
                // thread fails.
                if (result.item && result.item->title() != host)
                    return std::pair {host, result};
                if (result.item)
                    last = {host, result};
            }
            return last;
        }));
    }
    // Counts threads that were served at least once, not requests. A positive count shows that the
    // title checks above really ran.
    int served = 0;
    for (auto &result : results) {
        const auto [host, outcome] = result.get();
        if (outcome.item) {
            EXPECT_EQ(outcome.item->title(), host) << "a request got another request's item";
            ++served;
        }
    }
    EXPECT_GT(served, 0);
    EXPECT_EQ(views.maxShownAtOnce(), 1);
    EXPECT_FALSE(handOff.isBusy());
}

TEST(InteractionHandOff, EndsWhenTheClientGoesAwayOrAfterTheSafetyTimeOut)
{
    FakeLoginSource source;
    FakeViews views;
    // No behaviour is set in this test, so a window stays open until the time-out or a
    // cancellation ends it.
    VHInteractionHandOff handOff(source, views, 200ms);

    // A window nobody closes: the safety time-out ends the interaction and closes it.
    EXPECT_FALSE(handOff.openWithMode(Mode::ChooseLogin, QStringLiteral("a.org"), nullptr, nullptr).item);
    EXPECT_EQ(views.closeCount(), 1);
    EXPECT_FALSE(handOff.isBusy());
    ASSERT_TRUE(views.waitForOpen(0ms));

    // With an hour to wait, the cancellation is what ends this interaction within the test. It
    // shares the views with the first hand-off, so the counts of opened and closed windows carry
    // on from 1.
    VHInteractionHandOff patient(source, views, 1h);
    auto gone = VHCancellation::create();
    auto waiting = std::async(std::launch::async, [&] {
        return patient.openWithMode(Mode::ChooseLogin, QStringLiteral("a.org"), nullptr, gone);
    });
    const auto interaction = views.waitForOpen();
    ASSERT_TRUE(interaction);
    // Meanwhile another request for the window is answered at once, without data,
    // while a query that needs no window still gets its logins.
    const VHItemPtr login = source.addLogin(QStringLiteral("https://a.org"));
    EXPECT_FALSE(patient.openWithMode(Mode::ChooseLogin, QStringLiteral("a.org"), nullptr, nullptr).item);
    // The store is unlocked, so the query is answered from it even though the window is taken. It
    // finds a login that was added after that window had opened.
    const VHInteractionResult query = patient.openWithMode(Mode::Query, QStringLiteral("a.org"), nullptr, nullptr);
    EXPECT_EQ(query.items, std::optional<VHItemList>(VHItemList {login}));
    // One window from the time-out part and one from the waiting request; neither the refused
    // request nor the query added another.
    EXPECT_EQ(views.openCount(), 2);
    gone->cancel();
    EXPECT_FALSE(waiting.get().item);
    EXPECT_EQ(views.closeCount(), 2);
    // The window closing late hands nothing to anybody.
    interaction->finishWithItem(VHItem::create());
    EXPECT_FALSE(patient.isBusy());
}

// Look-ups answered at once (on the server's I/O thread) answer exactly what the
// same request answers the long way; whatever may wait is never answered at once.
TEST_F(DispatchTest, LookUpsAnsweredAtOnceEqualTheLongWay)
{
    const VHItemPtr bank = source.addLogin(QStringLiteral("https://www.bank.com/login"), QStringLiteral("anna"));
    source.addLogin(QStringLiteral("https://bank.com"), QStringLiteral("ben"));
    source.addLogin(QStringLiteral("https://evil-bank.com"), QStringLiteral("eve"));
    source.addLogin(QStringLiteral("https://gone.bank.com"), QStringLiteral("gus"), QStringLiteral("pw"), 1000);
    // Takes any JSON value, so the list below can also hold a url or uuid of the wrong type.
    const auto url = [](const QJsonValue &value) { return QJsonObject {{QStringLiteral("url"), value}}; };
    const auto uuid = [](const QJsonValue &value) { return QJsonObject {{QStringLiteral("uuid"), value}}; };
    // Includes bad input on purpose: a number as url is an error that needs no waiting, so it too
    // must be answered at once, and with the same answer.
    const QList<QJsonObject> lookUps {
        request(QStringLiteral("getItemsForURL"), url(QStringLiteral("https://bank.com/"))),
        request(QStringLiteral("getItemsForURL"), url(QStringLiteral("https://www.bank.com:8443/x?y"))),
        request(QStringLiteral("getItemsForURL"), url(QStringLiteral("https://nowhere.example"))),
        request(QStringLiteral("getItemsForURL"), url(QStringLiteral("not a url"))),
        request(QStringLiteral("getItemsForURL"), url(42)),
        request(QStringLiteral("getItemsForURL")),
        request(QStringLiteral("getItemsForURL"), url(QStringLiteral("https://bank.com/")), QStringLiteral("2")),
        request(QStringLiteral("getItemByUuid"), uuid(bank->uuid())),
        request(QStringLiteral("getItemByUuid"), uuid(QStringLiteral("00000000-0000-0000-0000-000000000000"))),
        request(QStringLiteral("getItemByUuid"), uuid(QString())),
        request(QStringLiteral("getItemByUuid"), uuid(7)),
        request(QStringLiteral("getItemByUuid")),
    };
    // These must be declined: a version mismatch or a window request may involve the user, and a
    // poll waits for the shortcut. Unknown commands are left to the long way as well, which
    // answers them with 400.
    const QList<QJsonObject> others {
        request(QStringLiteral("getItemsForURL"), url(QStringLiteral("https://bank.com/")), 1),
        request(QStringLiteral("getItemByUuid"), uuid(bank->uuid()), 3),
        request(QStringLiteral("waitCommand"), {{QStringLiteral("bundleIdentifier"), QStringLiteral("b")}}),
        request(QStringLiteral("openHelperWindow"), url(QStringLiteral("https://bank.com"))),
        request(QStringLiteral("loginSubmitted")),
        request(QStringLiteral("noSuchCommand")),
        QJsonObject {{QStringLiteral("command"), 5}},
    };

    // Without an index kept up to date, nothing is answered at once.
    for (const QJsonObject &lookUp : lookUps)
        EXPECT_FALSE(dispatcher.answerAtOnce(lookUp)) << QJsonDocument(lookUp).toJson().constData();

    source.setKeepsIndex(true);
    for (const QJsonObject &lookUp : lookUps) {
        // An empty optional means "take the long way", so it has to be ruled out before the value
        // is compared.
        const std::optional<QJsonObject> atOnce = dispatcher.answerAtOnce(lookUp);
        ASSERT_TRUE(atOnce) << QJsonDocument(lookUp).toJson().constData();
        EXPECT_EQ(*atOnce, handle(lookUp)) << QJsonDocument(lookUp).toJson().constData();
    }
    for (const QJsonObject &other : others)
        EXPECT_FALSE(dispatcher.answerAtOnce(other)) << QJsonDocument(other).toJson().constData();
    EXPECT_EQ(views.openCount(), 0); // none of it opened a window

    // Locked, a look-up may have to wait for the user: the long way.
    for (const VHHelperLockState locked : {VHHelperLockState::Softlocked, VHHelperLockState::Hardlocked}) {
        // The index is still kept here, so the lock state alone makes the dispatcher decline, even
        // for look-ups with bad input.
        source.setLockState(locked);
        for (const QJsonObject &lookUp : lookUps)
            EXPECT_FALSE(dispatcher.answerAtOnce(lookUp)) << QJsonDocument(lookUp).toJson().constData();
    }
}

} // namespace
