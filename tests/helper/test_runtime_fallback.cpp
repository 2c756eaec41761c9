// Without $XDG_RUNTIME_DIR the helper and Kelva still meet: both resolve the one
// fixed per-user runtime folder in the cache folder.
#include "support/HelperAppSupport.h"

#include "TestEnvironment.h"
#include "VHHelperService.h"
#include "VHPrivateFolder.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

// Starts the real KelvaHelper in a temporary home without a runtime folder, then works out the
// fallback folder in the test process and waits for the helper's socket there. A FakeMainProgram
// connects to that socket and must get an answer to doGetVersion. The folder itself must be open
// to its owner only, and the helper must end after SIGTERM.
TEST(RuntimeFallback, HelperWithoutRuntimeDirListensWhereKelvaLooks)
{
    // A short root: the socket path must fit in sockaddr_un, as in a real home.
    QTemporaryDir base(QStringLiteral("/tmp/kf-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    const QString root = base.path();
    const QString cache = root + QStringLiteral("/home/.cache");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/home/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/home/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // A free port keeps this helper apart from one that may already be running.
    env.insert(QStringLiteral("KELVA_HELPER_PORT"), QString::number(freeTcpPort()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("XDG_SESSION_ID"));

    QProcess helper;
    helper.setProcessEnvironment(env);
    helper.setProcessChannelMode(QProcess::MergedChannels);
    helper.start(TestEnvironment::binary(QStringLiteral("KelvaHelper")), {});
    ASSERT_TRUE(helper.waitForStarted(10000));

    // Kelva's side of the same resolution, with the same cache folder.
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    // The environment prepared above reaches only the child process. fallbackRoot runs in this
    // one, so it needs the same cache folder set here to give the same path.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    const QString fallback = VHPrivateFolder::fallbackRoot();
    qputenv("XDG_CACHE_HOME", savedCache);
    ASSERT_TRUE(fallback.startsWith(cache));
    const QString socket = fallback + QStringLiteral("/kelva/") + VHHelperService::serviceName();

    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return QFile::exists(socket); }, 15000))
        << helper.readAll().toStdString();
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in place of the folder fails the mode
    // check. The mask 07777 also takes in the setuid, setgid and sticky bits, which must be clear.
    ASSERT_EQ(::lstat(QFile::encodeName(fallback).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    FakeMainProgram main(socket);
    EXPECT_TRUE(main.isConnected());
    main.send(QStringLiteral("doGetVersion"));
    EXPECT_TRUE(main.waitForMessages(1));

    ::kill(static_cast<pid_t>(helper.processId()), SIGTERM);
    EXPECT_TRUE(helper.waitForFinished(10000));
}
