// The helper as a login item, with the real KelvaHelper program.
#include "OtherUserProcess.h"
#include "ProcessProbe.h"
#include "TestEnvironment.h"
#include "VHHelperProxy.h"
#include "VHIpcServer.h"
#include "VHLoginItem.h"
#include "VHTiming.h"
#include "support/ShellFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTcpServer>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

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
    // from a shell or a lock tool would be: the write end of a pipe, whose read
    // end sees its end only once no process holds it any more. (The helper's own
    // list of descriptors is not for its user's eyes: it is not dumpable.)
    int inherited[2];
    ASSERT_EQ(::pipe(inherited), 0);
    ASSERT_EQ(::fcntl(inherited[0], F_SETFL, O_NONBLOCK), 0);
    const QString socket = VHIpcServer::socketPath(VHHelperProxy::helperServiceName());
    VHXdgLoginItem item(socket, program);
    QString error;
    ASSERT_TRUE(item.setEnabled(true, &error)) << error.toStdString();
    QFile entry(VHXdgLoginItem::autostartFile());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains(QStringLiteral("Exec=%1").arg(VHXdgLoginItem::execValue(program)).toUtf8()));
    entry.close();

    qint64 pid = -1;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return (pid = ProcessProbe::socketPeer(socket)) > 0; }, 10000));
    // A helper the test failed to stop does not outlive it.
    const auto stopLeftHelper = qScopeGuard([&] {
        if (ProcessProbe::isRunning(pid))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    });
    EXPECT_TRUE(VHXdgLoginItem::isHelperProcess(pid));
    ::close(inherited[1]);
    const auto writeEndClosedEverywhere = [&] {
        char byte = 0;
        return ::read(inherited[0], &byte, 1) == 0;
    };
    EXPECT_TRUE(TestEnvironment::waitUntil(writeEndClosedEverywhere, 5000)) << "the helper holds Kelva's descriptor";

    // A second enable finds the running helper and starts no other.
    ASSERT_TRUE(item.setEnabled(true, &error));
    EXPECT_EQ(ProcessProbe::socketPeer(socket), pid);

    ASSERT_TRUE(item.setEnabled(false, &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(VHXdgLoginItem::autostartFile()));
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !ProcessProbe::isRunning(pid); }, 5000));
    ::close(inherited[0]);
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
    link.stopAndStartAtLaunch();
    qint64 pid = -1;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return (pid = ProcessProbe::socketPeer(socket)) > 0; }, 20000));

    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    qint64 again = -1;
    const auto stopLeftHelper = qScopeGuard([&] {
        if (again > 0 && ProcessProbe::isRunning(again))
            ::kill(static_cast<pid_t>(again), SIGKILL);
    });
    EXPECT_TRUE(
        TestEnvironment::waitUntil([&] { return (again = ProcessProbe::socketPeer(socket)) > 0 && again != pid; }, 20000));
    EXPECT_TRUE(VHXdgLoginItem::isHelperProcess(again));

    link.stopHelper();
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !ProcessProbe::isRunning(again); }, 10000));
    link.shutdown();
    EXPECT_EQ(ProcessProbe::socketPeer(socket), -1);
}

// Of a helper, which is not dumpable, its user's other programs may read only
// its status, task name and command line (the tests above check that the real
// one passes). A program that is not KelvaHelper, or runs under another name,
// is refused; so is one of another user (the test for that needs root).
TEST(LoginItem, TheHelperCheckRefusesProgramsNotStartedAsKelvaHelper)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString named = folder.filePath(QStringLiteral("KelvaHelper"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), named));
    const struct {
        const char *what;
        QString program;
        QStringList arguments;
        bool helper;
    } cases[] = {
        {"a program file named KelvaHelper", named, {QStringLiteral("30")}, true},
        {"another program", QStringLiteral("/bin/sleep"), {QStringLiteral("30")}, false},
        {"another program started as KelvaHelper", QStringLiteral("/bin/bash"),
         {QStringLiteral("-c"), QStringLiteral("exec -a KelvaHelper sleep 30")}, false},
        {"KelvaHelper's file started under another name", QStringLiteral("/bin/bash"),
         {QStringLiteral("-c"), QStringLiteral("exec -a sleep \"$0\" 30"), named}, false},
    };
    for (const auto &c : cases) {
        QProcess process;
        process.start(c.program, c.arguments);
        ASSERT_TRUE(process.waitForStarted()) << c.what;
        // Until bash has replaced itself with the program, the task is bash.
        EXPECT_TRUE(TestEnvironment::waitUntil([&] {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(process.processId()));
            return comm.open(QIODevice::ReadOnly) && comm.readAll() != "bash\n";
        })) << c.what;
        EXPECT_EQ(VHXdgLoginItem::isHelperProcess(process.processId()), c.helper) << c.what;
        process.kill();
        process.waitForFinished();
    }
    EXPECT_FALSE(VHXdgLoginItem::isHelperProcess(::getpid()));
    EXPECT_FALSE(VHXdgLoginItem::isHelperProcess(0));
}

// The same program file named KelvaHelper passes as ours and is refused as
// another user's: neither the password nor the stop signal goes to it.
TEST(LoginItemAsRoot, TheHelperCheckRefusesAnotherUsersKelvaHelper)
{
    const QString unavailable = OtherUserProcess::unavailableReason();
    if (!unavailable.isEmpty())
        GTEST_SKIP() << unavailable.toStdString();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ReadOther | QFile::ExeOther));
    const QString named = folder.filePath(QStringLiteral("KelvaHelper"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), named));
    for (const bool otherUser : {false, true}) {
        QProcess process;
        if (otherUser) {
            process.setChildProcessModifier([] {
                constexpr uid_t other = OtherUserProcess::Uid;
                if (::setgroups(0, nullptr) != 0 || ::setgid(other) != 0 || ::setuid(other) != 0)
                    ::_exit(126);
            });
        }
        process.start(named, {QStringLiteral("30")});
        ASSERT_TRUE(process.waitForStarted());
        EXPECT_TRUE(TestEnvironment::waitUntil([&] {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(process.processId()));
            return comm.open(QIODevice::ReadOnly) && comm.readAll() == "KelvaHelper\n";
        })) << "other user: " << otherUser;
        EXPECT_EQ(VHXdgLoginItem::isHelperProcess(process.processId()), !otherUser) << "other user: " << otherUser;
        process.kill();
        process.waitForFinished();
    }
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
