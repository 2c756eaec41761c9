// Copying a password and taking it away again.
#include "support/ShellFixture.h"
#include "GenerousWait.h"
#include "TestEnvironment.h"
#include "VHAppDelegate.h"
#include "VHFakeClipboard.h"
#include "VHTiming.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {
// Reads the application's real clipboard through Qt, so the tests using it see what another
// program would be given to paste. The last test compares the fake's own text instead.
QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}
} // namespace

TEST(Clipboard, CopiedPasswordIsMarkedSecretAndClearedAfterTheTimeout)
{
    ShellFixture f;
    f.clipboard->copyPassword(QStringLiteral("s3cret"));
    EXPECT_EQ(clipboardText(), QStringLiteral("s3cret"));
    // The clipboard owns this object and may replace it once events run, so it is read before the
    // wait below and not after.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(data->data(VHClipboard::secretHintType()), QByteArrayLiteral("secret"));
    // The timeout is left at its default here. VHTiming::ms takes seconds and scales them, and the
    // unscaled 2000 ms on top is slack for a slow machine.
    ASSERT_TRUE(TestEnvironment::waitUntil([] { return clipboardText().isEmpty(); }, VHTiming::ms(60) + 2000));
    // Stops the test on a wrong count, because first() on an empty list below would be undefined.
    ASSERT_EQ(f.notifier.notices.size(), 1);
    EXPECT_EQ(f.notifier.notices.first().first, QStringLiteral("Kelva"));
    EXPECT_EQ(f.notifier.notices.first().second, QStringLiteral("Clipboard has been cleared."));
    EXPECT_FALSE(f.clipboard->clearIfNeeded());
}

TEST(Clipboard, SomethingCopiedLaterIsKept)
{
    ShellFixture f;
    f.clipboard->copyPassword(QStringLiteral("s3cret"));
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's own text"));
    // The condition is never true, so this runs events for the whole period, 200 ms past the point
    // where the password's timeout would have come.
    TestEnvironment::waitUntil([] { return false; }, VHTiming::ms(60) + 200);
    EXPECT_EQ(clipboardText(), QStringLiteral("the user's own text"));
    EXPECT_FALSE(f.clipboard->clearIfNeeded());
    EXPECT_TRUE(f.notifier.notices.isEmpty());
}

TEST(Clipboard, SecondCopyWinsAndOnlyItsTimeoutCounts)
{
    ShellFixture f;
    // In scaled seconds: the first copy at 0 would be cleared at 30, the second is made at 20 and
    // due at 50, and the look below comes at about 40, between the two.
    f.defaults->setValue(QStringLiteral("ClipboardAutoClearTimeout"), 30);
    f.clipboard->copyPassword(QStringLiteral("first"));
    TestEnvironment::waitUntil([] { return false; }, VHTiming::ms(20));
    QElapsedTimer sinceSecond;
    // Started before the copy, so the measured time is never shorter than the second copy's age.
    sinceSecond.start();
    f.clipboard->copyPassword(QStringLiteral("second"));
    // The first copy's timeout has passed; the second's has not, unless the
    // machine was too slow to look in time (then its own clear is right).
    TestEnvironment::waitUntil([] { return false; }, VHTiming::ms(20));
    // The text is read before the clock. If under 30 scaled seconds have passed even after the
    // reading, the second copy's clear was not yet due when the text was taken.
    const QString shown = clipboardText();
    if (sinceSecond.elapsed() < VHTiming::ms(30))
        EXPECT_EQ(shown, QStringLiteral("second"));
    ASSERT_TRUE(TestEnvironment::waitUntil([] { return clipboardText().isEmpty(); }, TestEnvironment::GenerousWaitMs));
    // Two copies, one clear, one notice.
    EXPECT_EQ(f.notifier.notices.size(), 1);
}

TEST(Clipboard, QuitClearsOurCopyEvenWithoutTheTimer)
{
    ShellFixture f;
    f.defaults->setValue(QStringLiteral("ClipboardAutoClearEnabled"), false);
    f.clipboard->copyPassword(QStringLiteral("s3cret"));
    EXPECT_FALSE(f.clipboard->isTimerActive());
    // The result is checked with no wait in between, so the clear has to happen before quit
    // returns.
    VHAppDelegate::quit(*f.helper, *f.defaults, f.clipboard.get());
    EXPECT_TRUE(clipboardText().isEmpty());

    // ...and leaves the user's own copy alone.
    ShellFixture g;
    g.clipboard->copyPassword(QStringLiteral("s3cret"));
    QGuiApplication::clipboard()->setText(QStringLiteral("mine"));
    VHAppDelegate::quit(*g.helper, *g.defaults, g.clipboard.get());
    EXPECT_EQ(clipboardText(), QStringLiteral("mine"));
}

TEST(Clipboard, QuitLogsTheHelperOutOrDisablesIt)
{
    {
        ShellFixture f;
        // Quit has to accept a null clipboard. The logout reaches the fake helper over the link,
        // hence the wait for it below.
        VHAppDelegate::quit(*f.helper, *f.defaults, nullptr);
        EXPECT_EQ(f.loginItem->disabled.load(), 0);
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return f.fakeHelper->count(QStringLiteral("doLogout")) == 1; }));
    }
    {
        ShellFixture f;
        f.defaults->setValue(QStringLiteral("EnableKelvaHelper"), false);
        VHAppDelegate::quit(*f.helper, *f.defaults, nullptr);
        EXPECT_EQ(f.loginItem->disabled.load(), 1);
        // A message that should not come can only be checked after giving it time to arrive.
        TestEnvironment::waitUntil([] { return false; }, 100);
        EXPECT_EQ(f.fakeHelper->count(QStringLiteral("doLogout")), 0);
    }
}

TEST(Clipboard, OnlyThePasswordCopyItselfIsCleared)
{
    // Through the test double: another copy of this program's own (a user name)
    // is as much the user's as one made in another program.
    ShellFixture f;
    VHFakeClipboard fake;
    // Shares the fixture's notifier but not its clipboard, so notices counted at the end come from
    // this object's clears.
    VHPasswordClipboard passwords(fake, *f.defaults, f.notifier);
    passwords.copyPassword(QStringLiteral("s3cret"));
    EXPECT_TRUE(fake.secret);
    EXPECT_TRUE(passwords.holdsOurCopy());
    // Written straight to the fake, past the password clipboard, which must notice by itself that
    // its copy is gone.
    fake.setText(QStringLiteral("alice"), VHClipboard::Content::Plain);
    EXPECT_FALSE(passwords.clearIfNeeded());
    EXPECT_EQ(fake.text, QStringLiteral("alice"));

    passwords.copyPassword(QStringLiteral("s3cret"));
    fake.copyElsewhere(QStringLiteral("from the browser"));
    EXPECT_FALSE(passwords.clearIfNeeded());
    EXPECT_EQ(fake.text, QStringLiteral("from the browser"));

    passwords.copyPassword(QStringLiteral("s3cret"));
    EXPECT_TRUE(passwords.clearIfNeeded());
    EXPECT_TRUE(fake.text.isEmpty());
    EXPECT_FALSE(passwords.clearIfNeeded());
    // Three copies and four calls to clearIfNeeded, of which one cleared something: calls that
    // return false add no notice.
    EXPECT_EQ(f.notifier.notices.size(), 1);
}
