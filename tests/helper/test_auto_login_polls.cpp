/*
 * Tests how polls that block in wait() on threads of their own are ended from outside: by a
 * shortcut press, a cancelled token, a time-out or a newer poll when the slots are full.
 * FakeHotKey stands in for the desktop, telling which application is in front and whether the
 * shortcut is grabbed. Each test starts its polls with std::async, waits with eventually() until
 * they are registered, and only then acts, because an action that comes before the registration
 * would find no poll.
 */
#include "support/HelperFakes.h"
#include "VHAutoLoginPolls.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace std::chrono_literals;
using Outcome = VHAutoLoginPolls::Outcome;

namespace {

const QString Firefox = QStringLiteral("org.mozilla.firefox");
const QString Chrome = QStringLiteral("com.google.Chrome");

// Polls from the calling thread: up to 1000 checks with 5 ms between them, so at least five
// seconds before giving up. The last call covers a condition that came true during the final
// sleep.
template<typename Predicate>
bool eventually(Predicate predicate)
{
    for (int i = 0; i < 1000; ++i) {
        if (predicate())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return predicate();
}

TEST(AutoLoginPolls, ShortcutWakesThePollOfTheFrontmostBrowser)
{
    FakeHotKey hotKey;
    hotKey.setFrontmost(Firefox);
    VHAutoLoginPolls polls(hotKey, 10s);
    // wait() blocks, so it needs a thread of its own. The future's destructor also blocks until
    // the poll has ended, so a failed assertion leaves the test only after the poll returns, at
    // the latest by its time-out.
    auto poll = std::async(std::launch::async, [&] { return polls.wait(Firefox, nullptr); });
    // The poll is entered, then the shortcut grabbed, both on the poll's
    // thread: a press is only possible once the grab is in.
    ASSERT_TRUE(eventually([&] { return polls.hasPoll(Firefox) && hotKey.isGrabbed(); }));
    EXPECT_TRUE(polls.shortcutPressed());
    EXPECT_EQ(poll.get(), Outcome::AutoLogin);
    EXPECT_FALSE(polls.hasPoll(Firefox));
    // The grab outlives the poll until the next evaluation; a press then finds nothing.
    EXPECT_TRUE(hotKey.isGrabbed());
    EXPECT_FALSE(polls.shortcutPressed());
    polls.activeApplicationChanged();
    EXPECT_FALSE(hotKey.isGrabbed());
}

TEST(AutoLoginPolls, ShortcutIsGrabbedOnlyWhileAWaitingBrowserIsInFront)
{
    FakeHotKey hotKey;
    hotKey.setFrontmost(QStringLiteral("org.gnome.Terminal"));
    VHAutoLoginPolls polls(hotKey, 10s);
    auto poll = std::async(std::launch::async, [&] { return polls.wait(Chrome, nullptr); });
    ASSERT_TRUE(eventually([&] { return polls.hasPoll(Chrome); }));
    EXPECT_FALSE(hotKey.isGrabbed());
    EXPECT_FALSE(polls.shortcutPressed());

    // Changing the frontmost application in the fake notifies nobody; the grab follows only once
    // activeApplicationChanged() has evaluated it again.
    hotKey.setFrontmost(Chrome);
    polls.activeApplicationChanged();
    EXPECT_TRUE(hotKey.isGrabbed());
    hotKey.setFrontmost(Firefox);
    polls.activeApplicationChanged();
    EXPECT_FALSE(hotKey.isGrabbed());

    // No activeApplicationChanged() here, so the shortcut is still not grabbed. The press is
    // answered all the same, which shows that it goes by the application in front at that moment
    // and not by the grab.
    hotKey.setFrontmost(Chrome);
    EXPECT_TRUE(polls.shortcutPressed());
    EXPECT_EQ(poll.get(), Outcome::AutoLogin);
}

TEST(AutoLoginPolls, TimeOutClientGoneAndNoBrowser)
{
    FakeHotKey hotKey;
    hotKey.setFrontmost(Firefox);
    VHAutoLoginPolls polls(hotKey, 100ms);
    // With nobody to wake it, the poll runs on this thread for its full 100 ms and takes its entry
    // out before returning.
    EXPECT_EQ(polls.wait(Firefox, nullptr), Outcome::TimedOut);
    EXPECT_FALSE(polls.hasPoll(Firefox));
    // A poll that names no browser is still held until its time is up, even though no press can be
    // meant for it.
    EXPECT_EQ(polls.wait(QString(), nullptr), Outcome::TimedOut);

    // Sixty seconds is far longer than the test should take, so a ClientGone outcome can only come
    // from the token.
    VHAutoLoginPolls longPolls(hotKey, 60s);
    auto gone = VHCancellation::create();
    auto poll = std::async(std::launch::async, [&] { return longPolls.wait(Firefox, gone); });
    ASSERT_TRUE(eventually([&] { return longPolls.hasPoll(Firefox); }));
    gone->cancel();
    EXPECT_EQ(poll.get(), Outcome::ClientGone);
    EXPECT_FALSE(longPolls.hasPoll(Firefox));
    EXPECT_EQ(longPolls.waitingCount(), 0);
}

TEST(AutoLoginPolls, NewerPollOfABrowserReplacesTheOlder)
{
    FakeHotKey hotKey;
    hotKey.setFrontmost(Firefox);
    VHAutoLoginPolls polls(hotKey, 60s);
    auto olderGone = VHCancellation::create();
    auto older = std::async(std::launch::async, [&] { return polls.wait(Firefox, olderGone); });
    // The older poll must be registered before the newer one starts, or the two could enter in
    // either order. The count is used because hasPoll() could not tell one poll of Firefox from
    // two.
    ASSERT_TRUE(eventually([&] { return polls.waitingCount() == 1; }));
    auto newer = std::async(std::launch::async, [&] { return polls.wait(Firefox, nullptr); });
    ASSERT_TRUE(eventually([&] { return polls.waitingCount() == 2; }));

    // The older one ends without taking the newer one's entry with it.
    olderGone->cancel();
    EXPECT_EQ(older.get(), Outcome::ClientGone);
    EXPECT_TRUE(polls.hasPoll(Firefox));
    EXPECT_TRUE(polls.shortcutPressed());
    EXPECT_EQ(newer.get(), Outcome::AutoLogin);
}

// Polls that nothing wakes fill every slot: the browser's newest poll still
// waits, and each newcomer ends the oldest.
TEST(AutoLoginPolls, WaitingPollsAreCappedAndTheNewestWins)
{
    FakeHotKey hotKey;
    hotKey.setFrontmost(Firefox);
    VHAutoLoginPolls polls(hotKey, 60s, 3);
    auto gone = VHCancellation::create();
    std::vector<std::future<Outcome>> idle;
    // Each idle poll is seen waiting before the next starts, so idle.front() is certain to be the
    // oldest.
    for (int i = 0; i < 3; ++i) {
        idle.push_back(std::async(std::launch::async, [&] { return polls.wait(QString(), gone); }));
        ASSERT_TRUE(eventually([&] { return polls.waitingCount() == i + 1; }));
    }
    // The fourth poll exceeds the cap of 3: the first idle one is superseded, and the two others
    // and the browser's poll make up the count of 3 again.
    auto browser = std::async(std::launch::async, [&] { return polls.wait(Firefox, nullptr); });
    EXPECT_EQ(idle.front().get(), Outcome::Superseded);
    ASSERT_TRUE(eventually([&] { return polls.hasPoll(Firefox) && polls.waitingCount() == 3; }));
    EXPECT_TRUE(polls.shortcutPressed());
    EXPECT_EQ(browser.get(), Outcome::AutoLogin);
    // Ends the two idle polls that are left, which would otherwise hold the test for their full 60
    // s.
    gone->cancel();
    for (size_t i = 1; i < idle.size(); ++i)
        EXPECT_EQ(idle[i].get(), Outcome::ClientGone);
    EXPECT_EQ(polls.waitingCount(), 0);
}

// Many browsers poll, switch and press at once: every poll ends exactly once
// and the table is empty afterwards.
TEST(AutoLoginPolls, ManyThreads)
{
    FakeHotKey hotKey;
    // Polls that no press reaches end by this time-out, so it also bounds how long the collecting
    // loop below waits.
    VHAutoLoginPolls polls(hotKey, 2s);
    constexpr int Browsers = 32;
    std::vector<std::future<Outcome>> waiting;
    for (int i = 0; i < Browsers; ++i) {
        waiting.push_back(std::async(std::launch::async, [&polls, i] {
            return polls.wait(QStringLiteral("browser.%1").arg(i), nullptr);
        }));
    }
    ASSERT_TRUE(eventually([&] { return polls.waitingCount() == Browsers; }));
    std::vector<std::thread> pressers;
    std::atomic<int> fired {0};
    for (int t = 0; t < 4; ++t) {
        pressers.emplace_back([&, t] {
            // Thread t takes every fourth browser: thread 1 handles 1, 5, 9 up to 29. The step
            // keeps the parity of t, so threads 0 and 2 switch and press while threads 1 and 3
            // only switch.
            for (int i = t; i < Browsers; i += 4) {
                hotKey.setFrontmost(QStringLiteral("browser.%1").arg(i));
                polls.activeApplicationChanged();
                // Another thread may change the frontmost application between the switch and the
                // press, so a press can answer a different browser's poll or find none. That is
                // why only presses that report success are counted, and no fixed number such as 16
                // is expected.
                if (i % 2 == 0 && polls.shortcutPressed())
                    ++fired;
            }
        });
    }
    for (auto &presser : pressers)
        presser.join();
    int autoLogins = 0;
    for (auto &poll : waiting)
        autoLogins += poll.get() == Outcome::AutoLogin ? 1 : 0;
    // A poll woken twice, or a press that claimed a poll already ended, would make the two counts
    // differ.
    EXPECT_EQ(autoLogins, fired.load());
    EXPECT_GT(autoLogins, 0);
    EXPECT_EQ(polls.waitingCount(), 0);
}

} // namespace
