// The newsletter request never holds anything up: a silent server times out.
#include "TestEnvironment.h"
#include "VHNewsletter.h"

#include <QSignalSpy>
#include <QTcpServer>

#include <gtest/gtest.h>

TEST(Newsletter, SilentServerEndsInATimeOut)
{
    QTcpServer server; // accepts, never answers
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    VHNewsletter newsletter;
    newsletter.setEndpoint(QUrl(QStringLiteral("http://127.0.0.1:%1/newsletter_signup.php").arg(server.serverPort())));
    newsletter.setTimeoutMs(200);
    QSignalSpy finished(&newsletter, &VHNewsletter::finished);
    newsletter.subscribe(QStringLiteral("jo@example.com"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.size() == 1; }, 5000));
    EXPECT_FALSE(finished.first().first().toBool());
}
