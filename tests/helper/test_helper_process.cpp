// The real KelvaHelper program with a fresh home and runtime folder.
#include "support/HelperAppSupport.h"
#include "support/HelperFakes.h"

#include "TestEnvironment.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The one master password for this file: createDatabase makes the store with it and the login runs
// must give the same value, while the refused attempt passes "wrong".
const QString password = QStringLiteral("correct horse");

// Builds a request body from a copy of the arguments. The command name and protocol version go in
// last, and QJsonObject::insert replaces an existing key, so an argument called "command" can't
// override the name. With a url argument the result has three members: url, command and
// protocolVersion.
QJsonObject command(const QString &name, const QJsonObject &arguments = {})
{
    QJsonObject object = arguments;
    object.insert(QStringLiteral("command"), name);
    object.insert(QStringLiteral("protocolVersion"), 2);
    return object;
}

// A sanitizer build of the helper can take well over 15 s to start on a loaded two-core machine, so the wait is long; it ends as soon as the helper answers.
bool helperAnswers(HelperProcess &helper)
{
    // Only answered is looked at, so a reply with any status ends the wait. A request that gets no
    // answer just makes the condition false, and it is tried again until 60 s have passed.
    return TestEnvironment::waitUntil(
        [&] { return RawClient::post(helper.port, command(QStringLiteral("getItemsForURL"))).answered; }, 60000);
}

// The lock is free when another process can take it.
bool lockIsFree(const QString &path)
{
    // Without O_CREAT the probe never creates the lock file itself. An open that fails, as on a
    // path with no file, counts as free.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return true;
    // LOCK_NB makes flock fail at once instead of waiting for the holder. If the probe does get
    // the lock, closing the descriptor gives it back, so asking doesn't keep a later helper out.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// The soft and hard core size limits of a running process, as /proc shows them.
QStringList coreSizeLimits(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : limits.readAll().split('\n')) {
        // The label is 18 characters long, so mid(18) leaves the columns after it. A line ending
        // in "0   0   bytes" splits into "0", "0" and "bytes", and the first two are the soft and
        // the hard limit.
        if (line.startsWith("Max core file size"))
            return QString::fromLatin1(line.mid(18)).split(u' ', Qt::SkipEmptyParts).mid(0, 2);
    }
    return {};
}

// Runs the bench program in the helper's environment, so both see the same folders, and returns
// its exit code. The result is -1 if it doesn't start or finish within 60 s, and output is then
// left as it was; otherwise output is replaced with stdout and stderr together.
int runBench(const HelperProcess &helper, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess bench;
    bench.setProcessEnvironment(helper.environment());
    bench.setProcessChannelMode(QProcess::MergedChannels);
    bench.start(TestEnvironment::binary(QStringLiteral("kelva-bench")), arguments);
    if (!bench.waitForFinished(60000))
        return -1;
    if (output)
        *output = bench.readAll();
    return bench.exitCode();
}

TEST(HelperProcess, UnconfiguredHelperAnswersAndListens)
{
    HelperProcess helper;
    ASSERT_TRUE(helper.start(QStringLiteral("unconfigured")));
    ASSERT_TRUE(helperAnswers(helper)) << helper.output().toStdString();
    const HttpReply reply = RawClient::post(
        helper.port, command(QStringLiteral("getItemsForURL"), {{QStringLiteral("url"), QStringLiteral("https://bank.com")}}));
    // Having no storage configured is no error to the client: it gets a normal 200 reply with no
    // items.
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.json().value(QStringLiteral("items")).toArray().isEmpty());
    // Whatever it holds never reaches a core file.
    EXPECT_EQ(coreSizeLimits(helper.process.processId()), (QStringList {QStringLiteral("0"), QStringLiteral("0")}));

    FakeMainProgram main(helper.socketPath());
    ASSERT_TRUE(main.isConnected());
    main.send(QStringLiteral("doGetVersion"));
    EXPECT_TRUE(main.waitForMessages(1));
    EXPECT_TRUE(helper.output().contains(QStringLiteral("No storage type is set. Waiting for configuration...")));
    EXPECT_EQ(helper.terminate(), 0);
}

TEST(HelperProcess, UnlockedThroughTheLinkItServesLoginsUntilLogout)
{
    HelperProcess helper;
    ASSERT_TRUE(helper.start(QStringLiteral("configured")));
    const QString folder = helper.root + QStringLiteral("/sync");
    // The uuids come back in the order of the URLs, so uuids.at(0) is the bank.com login that the
    // checks below expect.
    const QStringList uuids = createDatabase(
        folder, password, {QStringLiteral("https://bank.com/login"), QStringLiteral("https://elsewhere.org/")});
    ASSERT_EQ(uuids.size(), 2);

    QByteArray output;
    // The wrong password goes first, while nothing has unlocked the helper yet, so the exit code 1
    // can't be hidden by an earlier login.
    EXPECT_EQ(runBench(helper, {QStringLiteral("login"), QStringLiteral("--password"), QStringLiteral("wrong"),
                                QStringLiteral("--folder"), folder, QStringLiteral("--timeout"), QStringLiteral("3")},
                       &output),
              1)
        << output.toStdString();
    ASSERT_EQ(runBench(helper, {QStringLiteral("login"), QStringLiteral("--password"), password,
                                QStringLiteral("--folder"), folder},
                       &output),
              0)
        << output.toStdString() << helper.output().toStdString();

    const QJsonObject forBank
        = command(QStringLiteral("getItemsForURL"), {{QStringLiteral("url"), QStringLiteral("https://www.bank.com/x")}});
    // This look-up names the item directly, without a URL, so the logout has to be checked for it
    // separately.
    const QJsonObject byUuid = command(QStringLiteral("getItemByUuid"), {{QStringLiteral("uuid"), uuids.at(0)}});
    HttpReply reply = RawClient::post(helper.port, forBank);
    const QJsonArray items = reply.json().value(QStringLiteral("items")).toArray();
    ASSERT_EQ(items.size(), 1) << reply.body.toStdString();
    EXPECT_EQ(items.at(0).toObject().value(QStringLiteral("uuid")).toString(), uuids.at(0));
    reply = RawClient::post(helper.port, byUuid);
    EXPECT_EQ(reply.json().value(QStringLiteral("item")).toObject().value(QStringLiteral("uuid")).toString(), uuids.at(0))
        << reply.body.toStdString();

    FakeMainProgram main(helper.socketPath());
    main.send(QStringLiteral("doLogout"));
    ASSERT_TRUE(main.waitForMessages(1)); // the helper answers with its own doLogout
    EXPECT_EQ(main.messages().at(0).op, QStringLiteral("doLogout"));
    reply = RawClient::post(helper.port, forBank);
    EXPECT_TRUE(reply.json().value(QStringLiteral("items")).toArray().isEmpty()) << reply.body.toStdString();
    reply = RawClient::post(helper.port, byUuid);
    // isObject is false both for a missing item and for a null one, so either form of "nothing"
    // passes.
    EXPECT_FALSE(reply.json().value(QStringLiteral("item")).isObject()) << reply.body.toStdString();

    // Logged in again without a folder: the helper kept its configuration.
    EXPECT_EQ(runBench(helper, {QStringLiteral("login"), QStringLiteral("--password"), password}, &output), 0)
        << output.toStdString();
    EXPECT_EQ(RawClient::post(helper.port, forBank).json().value(QStringLiteral("items")).toArray().size(), 1);
    EXPECT_EQ(helper.terminate(), 0);
}

TEST(HelperProcess, OneHelperPerUserAndSigtermReleasesEverything)
{
    HelperProcess helper;
    ASSERT_TRUE(helper.start(QStringLiteral("single")));
    ASSERT_TRUE(helperAnswers(helper));
    // Shows that the probe can see a held lock; without this, the check after the helper has ended
    // would prove little.
    EXPECT_FALSE(lockIsFree(helper.lockFile()));

    QProcess second;
    // The same environment gives the second helper the same home and runtime folder, which makes
    // it compete with the first.
    second.setProcessEnvironment(helper.environment());
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(TestEnvironment::binary(QStringLiteral("KelvaHelper")), {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAll().contains("another KelvaHelper is running"));
    EXPECT_TRUE(QFile::exists(helper.socketPath())); // the first one's socket is untouched
    // A socket file can outlive its listener, so a real connection is needed to show that the
    // first helper still serves.
    FakeMainProgram main(helper.socketPath());
    EXPECT_TRUE(main.isConnected());

    // The checks below look at what is left after the process has ended, so they must follow
    // terminate.
    EXPECT_EQ(helper.terminate(), 0);
    EXPECT_TRUE(helper.output().contains(QStringLiteral("ending on signal")));
    EXPECT_TRUE(lockIsFree(helper.lockFile()));
    EXPECT_FALSE(QFile::exists(helper.socketPath()));
    EXPECT_EQ(RawClient::connectTo(helper.port), -1);

    // And a new helper can start in its place.
    QProcess next;
    next.setProcessEnvironment(helper.environment());
    next.start(TestEnvironment::binary(QStringLiteral("KelvaHelper")), {});
    ASSERT_TRUE(next.waitForStarted());
    // The socket file was gone a moment ago, so its return shows that the new helper is up.
    // Waiting for it also keeps SIGTERM from arriving while the program is still starting.
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return QFile::exists(helper.socketPath()); }, 15000));
    ::kill(static_cast<pid_t>(next.processId()), SIGTERM);
    EXPECT_TRUE(next.waitForFinished(10000));
    EXPECT_EQ(next.exitCode(), 0);
}

} // namespace
