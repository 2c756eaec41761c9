// The helper as a login item, with the real KelvaHelper program.
#include "TestEnvironment.h"
#include "VHHelperProxy.h"
#include "VHIpcConnection.h"
#include "VHIpcServer.h"
#include "VHLoginItem.h"
#include "VHTiming.h"
#include "support/ShellFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>

#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

// What a /proc fd entry points at, as the kernel writes it ("pipe:[1234]").
QByteArray linkTarget(const QString &path)
{
    char buffer[256];
    const ssize_t size = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof(buffer));
    return size > 0 ? QByteArray(buffer, size) : QByteArray();
}

qint64 helperPid(const QString &socket)
{
    std::unique_ptr<VHIpcConnection> connection(VHIpcConnection::connectTo(socket, 200));
    return connection ? connection->peerProcessId() : -1;
}

// Running, and not only a zombie waiting for its parent.
bool isRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end > 0 && line.size() > end + 2 && line.at(end + 2) != 'Z';
}

// Helpers started from here serve browser extensions on a port of their own
// and show nothing.
bool runHelpersHere()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return false;
    qputenv("KELVA_HELPER_PORT", QByteArray::number(probe.serverPort()));
    probe.close();
    qunsetenv("DISPLAY");
    return true;
}

} // namespace

TEST(LoginItem, EnablingWritesTheAutostartEntryAndStartsACleanHelperDisablingUndoesBoth)
{
    const QString program = TestEnvironment::binary(QStringLiteral("KelvaHelper"));
    if (program.isEmpty())
        GTEST_SKIP() << "KelvaHelper is not built";
    ASSERT_TRUE(runHelpersHere());

    // A descriptor this program holds without close-on-exec, as one inherited
    // from a shell or a lock tool would be.
    int inherited[2];
    ASSERT_EQ(::pipe(inherited), 0);
    const QByteArray pipeName = linkTarget(QStringLiteral("/proc/self/fd/%1").arg(inherited[1]));
    ASSERT_TRUE(pipeName.startsWith("pipe:"));

    const QString socket = VHIpcServer::socketPath(VHHelperProxy::helperServiceName());
    VHXdgLoginItem item(socket, program);
    QString error;
    ASSERT_TRUE(item.setEnabled(true, &error)) << error.toStdString();
    QFile entry(VHXdgLoginItem::autostartFile());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains(QStringLiteral("Exec=%1").arg(VHXdgLoginItem::execValue(program)).toUtf8()));
    entry.close();

    qint64 pid = -1;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return (pid = helperPid(socket)) > 0; }, 10000));
    EXPECT_TRUE(VHXdgLoginItem::isHelperProcess(pid));
    const QStringList fds = QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::System | QDir::NoDotAndDotDot);
    for (const QString &fd : fds) {
        EXPECT_NE(linkTarget(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd)), pipeName)
            << "the helper holds Kelva's descriptor " << fd.toStdString();
    }

    // A second enable finds the running helper and starts no other.
    ASSERT_TRUE(item.setEnabled(true, &error));
    EXPECT_EQ(helperPid(socket), pid);

    ASSERT_TRUE(item.setEnabled(false, &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(VHXdgLoginItem::autostartFile()));
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !isRunning(pid); }, 5000));
    ::close(inherited[0]);
    ::close(inherited[1]);
}

// Killed while Kelva runs, the helper is started again by Kelva's link to it;
// told to stop, it stays stopped.
TEST(LoginItem, AHelperKilledWhileKelvaRunsIsStartedAgain)
{
    const QString program = TestEnvironment::binary(QStringLiteral("KelvaHelper"));
    if (program.isEmpty())
        GTEST_SKIP() << "KelvaHelper is not built";
    ASSERT_TRUE(runHelpersHere());

    ShellFixture f;
    // The real helper takes its real time to start.
    VHTiming::setScale(1.0);
    const QString socket = VHIpcServer::socketPath(VHHelperProxy::helperServiceName());
    VHHelperProxy link(*f.store, *f.defaults, std::make_unique<VHXdgLoginItem>(socket, program), socket);
    link.restartHelper();
    qint64 pid = -1;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return (pid = helperPid(socket)) > 0; }, 20000));

    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    qint64 again = -1;
    EXPECT_TRUE(
        TestEnvironment::waitUntil([&] { return (again = helperPid(socket)) > 0 && again != pid; }, 20000));
    EXPECT_TRUE(VHXdgLoginItem::isHelperProcess(again));

    link.stopHelper();
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !isRunning(again); }, 10000));
    link.shutdown();
    EXPECT_EQ(helperPid(socket), -1);
}

TEST(LoginItem, ExecValueRunsThePathAsWrittenWhateverItHolds)
{
    // What the autostart entry must hold (as bytes in the file) for each path.
    const struct {
        const char *path;
        const char *exec;
    } cases[] = {
        {"/usr/bin/KelvaHelper", R"("/usr/bin/KelvaHelper")"},
        {"/opt/my apps/KelvaHelper", R"("/opt/my apps/KelvaHelper")"},
        {"/home/a$HOME/KelvaHelper", R"("/home/a\\$HOME/KelvaHelper")"},
        {"/home/`id`/KelvaHelper", R"("/home/\\`id\\`/KelvaHelper")"},
        {"/home/say \"hi\"/KelvaHelper", R"("/home/say \\"hi\\"/KelvaHelper")"},
        {"/home/back\\slash/KelvaHelper", R"("/home/back\\\\slash/KelvaHelper")"},
        {"/home/100%/KelvaHelper", R"("/home/100%%/KelvaHelper")"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VHXdgLoginItem::execValue(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
}
