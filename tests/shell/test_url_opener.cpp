// Opening web addresses: only http and https ever reach the browser.
#include "TestEnvironment.h"
#include "support/ShellFixture.h"

#include <QAction>
#include <QSignalSpy>

#include <gtest/gtest.h>

// Checks which addresses may leave the program and that the Help action goes the same way. The
// table runs against the real system opener, but only refused addresses are passed to openUrl; the
// Help test uses the fixture's opener, which records addresses in a list.
TEST(UrlOpener, OnlyWebAddressesWithAHostAreOpenable)
{
    struct Case
    {
        const char *url;
        bool openable;
    };
    const Case cases[] = {
        { "https://www.example.com/login", true },
        { "http://example.com", true },
        { "HTTPS://EXAMPLE.COM/", true },
        { "https://192.168.1.1:8443/admin", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "kelvaedit://0A1B2C3D-0000-0000-0000-000000000000", false },
        { "ftp://example.com/file", false },
        { "mailto:someone@example.com", false },
        { "https://", false },
        { "example.com", false },
        { "", false },
    };
    auto system = VHUrlOpener::createSystemOpener();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(VHUrlOpener::isOpenable(url), c.openable);
        // Openable addresses are not opened here, since the system opener would start a real
        // browser during the test.
        if (!c.openable) {
            // Refused before the desktop is asked.
            QSignalSpy refused(system.get(), &VHUrlOpener::refused);
            EXPECT_FALSE(system->openUrl(url));
            EXPECT_EQ(refused.size(), 1);
        }
    }
}

TEST(UrlOpener, HelpOpensTheManualThroughTheOpener)
{
    ShellFixture f;
    auto window = f.makeWindow();
    window->action(QStringLiteral("helpAction"))->trigger();
    // Stops the test on an empty list, because first() below needs an entry.
    ASSERT_EQ(f.urlOpener.opened.size(), 1);
    EXPECT_EQ(f.urlOpener.opened.first().scheme(), QStringLiteral("https"));
    EXPECT_TRUE(f.urlOpener.opened.first().path().endsWith(QStringLiteral("/kelva/manual.html")));
}
