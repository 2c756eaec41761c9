/*
 * Checks the framing done by VHIpcCodec, the link between VHIpcServer and VHIpcConnection, and the
 * test for whether a peer runs as the same user. A frame is a four-byte big-endian length followed
 * by a CBOR map with a string "op" and an array "args". Bytes go into the codec through append and
 * come out as messages through next, which is called until it returns nothing. A malformed frame
 * makes the codec fail for good, and on a live link it closes that connection while the others go
 * on.
 */
#include "OtherUserProcess.h"
#include "TestEnvironment.h"
#include "VHIpcCodec.h"
#include "VHIpcConnection.h"
#include "VHIpcServer.h"

#include <QCborMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The length counts the body without its own four bytes: a body of three bytes gets 00 00 00 03
// and makes a frame of seven. The body is not checked, which lets the tests frame bytes that are
// no message.
QByteArray frameOf(const QByteArray &body)
{
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian<quint32>(static_cast<quint32>(body.size()), frame.data());
    return frame + body;
}

// Wraps the integer 1 in the given number of arrays, so nested(2) has [[1]] as its args. The map
// is otherwise well formed, which leaves the depth as the only thing to object to.
QByteArray nested(int depth)
{
    QCborValue value(1);
    for (int i = 0; i < depth; ++i)
        value = QCborArray{value};
    QCborMap map;
    map.insert(QStringLiteral("op"), QStringLiteral("doLogout"));
    map.insert(QStringLiteral("args"), value);
    return map.toCborValue().toCbor();
}

} // namespace

TEST(IpcCodec, MessagesSurviveByteByByteDelivery)
{
    const QByteArray stream = VHIpcCodec::encode({QStringLiteral("doLogin"), {QStringLiteral("pässword")}})
                              + VHIpcCodec::encode({QStringLiteral("doLogout"), {}});
    VHIpcCodec codec;
    QList<VHIpcMessage> received;
    // The ä takes two bytes in UTF-8, so this delivery splits even a character. After most bytes
    // next returns nothing, and an incomplete frame must not count as a failure.
    for (char byte : stream) {
        codec.append(QByteArray(1, byte));
        while (auto message = codec.next())
            received.append(*message);
    }
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0].op, QStringLiteral("doLogin"));
    EXPECT_EQ(received[0].args.at(0).toString(), QStringLiteral("pässword"));
    EXPECT_EQ(received[1].op, QStringLiteral("doLogout"));
    EXPECT_FALSE(codec.failed());
}

TEST(IpcCodec, MalformedFramesFailForGood)
{
    QCborMap noArgs;
    noArgs.insert(QStringLiteral("op"), QStringLiteral("doLogout"));
    QCborMap wrongOp;
    wrongOp.insert(QStringLiteral("op"), 7);
    wrongOp.insert(QStringLiteral("args"), QCborArray());
    QByteArray huge(4, Qt::Uninitialized);
    // Just the header is built, announcing one byte more than the cap. The codec has to refuse it
    // from the length alone, without waiting for the body.
    qToBigEndian<quint32>(VHIpcCodec::MaxFrameSize + 1, huge.data());

    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"zero length", QByteArray(4, '\0')},
        {"length over the cap", huge},
        {"not CBOR", frameOf("\xff\xff\xff")},
        {"not a map", frameOf(QCborValue(QStringLiteral("doLogout")).toCbor())},
        {"no args", frameOf(noArgs.toCborValue().toCbor())},
        {"op not a string", frameOf(wrongOp.toCborValue().toCbor())},
        {"nested too deep", frameOf(nested(10000))},
        {"truncated CBOR inside a whole frame", frameOf(nested(3).left(5))},
    };
    for (const auto &c : cases) {
        VHIpcCodec codec;
        // A good message follows each bad frame. If the codec skipped the bad one and carried on,
        // the second call of next below would return it.
        codec.append(c.bytes + VHIpcCodec::encode({QStringLiteral("doLogout"), {}}));
        EXPECT_FALSE(codec.next().has_value()) << c.name;
        EXPECT_TRUE(codec.failed()) << c.name;
        EXPECT_FALSE(codec.next().has_value()) << c.name << ": nothing after a failure";
    }
}

TEST(IpcLink, MessagesTravelBothWaysAndAMalformedFrameClosesOnlyItsConnection)
{
    VHIpcServer server;
    const QString path = VHIpcServer::socketPath(QStringLiteral("test.link"));
    ASSERT_TRUE(server.listen(path));
    QList<VHIpcConnection *> accepted;
    QObject::connect(&server, &VHIpcServer::newConnection, [&](VHIpcConnection *c) { accepted.append(c); });

    std::unique_ptr<VHIpcConnection> client(VHIpcConnection::connectTo(path, 2000));
    ASSERT_TRUE(client);
    // The client can be connected before the server's signal has been delivered, and accepted[0]
    // exists only after that.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return accepted.size() == 1; }, 2000));
    // A spy records only what is emitted after it is made, so both are set up before the first
    // send.
    QSignalSpy atServer(accepted[0], &VHIpcConnection::messageReceived);
    QSignalSpy atClient(client.get(), &VHIpcConnection::messageReceived);
    ASSERT_TRUE(client->send(QStringLiteral("doLogin"), {QStringLiteral("secret")}));
    ASSERT_TRUE(atServer.wait(2000));
    EXPECT_EQ(atServer.at(0).at(0).value<VHIpcMessage>().args.at(0).toString(), QStringLiteral("secret"));
    ASSERT_TRUE(accepted[0]->send(QStringLiteral("doLogout")));
    ASSERT_TRUE(atClient.wait(2000));

    // A second client sends garbage: its connection goes, the first one stays.
    QLocalSocket rogue;
    // A plain socket bypasses the codec, so bytes that are not a message can be sent.
    rogue.connectToServer(path);
    ASSERT_TRUE(rogue.waitForConnected(2000));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return accepted.size() == 2; }, 2000));
    rogue.write(frameOf("\xff\xfe"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return rogue.state() == QLocalSocket::UnconnectedState; }, 2000));
    ASSERT_TRUE(client->send(QStringLiteral("doSendLoginIfNeeded")));
    // The count of two includes the doLogin from before, so the first connection still delivers
    // after the other one has closed.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return atServer.size() == 2; }, 2000));
}

TEST(IpcLink, APeerOfOurUserIsRecognised)
{
    // This process owns both ends of the pair, so the peer's user is its own.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(VHIpcConnection::isPeerSameUser(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);
    // -1 is no descriptor and has no peer to ask about. Failing to find out must count as a
    // different user.
    EXPECT_FALSE(VHIpcConnection::isPeerSameUser(-1));
}

TEST(IpcLinkAsRoot, APeerOfAnotherUserIsRecognised)
{
    const QString unavailable = OtherUserProcess::unavailableReason();
    if (!unavailable.isEmpty())
        GTEST_SKIP() << unavailable.toStdString();
    QTemporaryDir dir;
    // QTemporaryDir gives access to its owner only. The child runs under another user id and must
    // be able to enter the directory to reach the socket.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther
                                          | QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("s")));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts out zeroed and the copy stops one byte short, so the path is terminated
    // even when it is cut.
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::chmod(path.constData(), 0777);
    ASSERT_EQ(::listen(listener, 1), 0);
    // The fork comes after listen, so the child cannot try to connect before the socket accepts
    // connections.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group has to change first, because after setuid has given up root the process may no
        // longer change it.
        if (::setgid(OtherUserProcess::Uid) != 0 || ::setuid(OtherUserProcess::Uid) != 0)
            ::_exit(2);
        // The child leaves through _exit, which skips the clean-up of objects and of the test
        // framework that it shares as copies with the parent. Its exit code is 0 when connected
        // and 1 when not.
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ::_exit(::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 ? 0 : 1);
    }
    const int accepted = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    EXPECT_FALSE(VHIpcConnection::isPeerSameUser(accepted));
    // Waiting collects the child, which would otherwise remain as a zombie while the test program
    // runs.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(accepted);
    ::close(listener);
}
