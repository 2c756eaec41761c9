/*
 * Opens real loopback TCP connections and checks which user id VHSocketOwner gives for the far end
 * of an accepted socket and for the holders of a listening port. A Listener supplies the port,
 * connectTo() or a process of another user supplies the client, and the accepted descriptor is the
 * one asked about. Questions about live sockets are repeated for the methods in one table, so the
 * lookups have to agree. Tests that need another user are skipped when OtherUserProcess gives a
 * reason.
 */
#include "OtherUserProcess.h"
#include "VHSocketOwner.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Method = VHSocketOwner::Method;

// A listening socket on 127.0.0.1 and a free port of its own.
struct Listener
{
    Listener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The braces leave sin_port at zero, so bind() picks an unused port; getsockname() is then
        // the way to learn which one.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(fd, 8);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd); }
    int accept() const { return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }

    int fd = -1;
    quint16 port = 0;
};

// A connection to 127.0.0.1:`port` from an IPv4 socket, or from a dual-stack
// IPv6 one through the mapped address; -1 when it cannot be made.
int connectTo(quint16 port, bool dualStack)
{
    const int fd = ::socket(dualStack ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int result = -1;
    if (dualStack) {
        sockaddr_in6 address {};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &address.sin6_addr);
        result = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    } else {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        result = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    }
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The loops walk this table, so a further Method is tested only once it stands here, and nameOf()
// would report it as "any" until it has a branch of its own.
const Method methods[] = {Method::Any, Method::Netlink, Method::ProcNet};

const char *nameOf(Method method)
{
    return method == Method::Netlink ? "netlink" : method == Method::ProcNet ? "/proc" : "any";
}

TEST(SocketOwner, PeerOfOurOwnConnectionIsUs)
{
    Listener listener;
    // One asker for every question, as the server keeps it: each answer is the
    // one to its own question, also after a question that found no socket.
    VHSocketOwner asker;
    for (const bool dualStack : {false, true}) {
        // One thread can play both sides: the kernel completes the handshake into the listen
        // backlog, so connect() returns before accept() is called.
        const int client = connectTo(listener.port, dualStack);
        if (client < 0) {
            // Fails the test in the IPv4 round only. In the second round a host without IPv6 is
            // tolerated and the round is left out.
            ASSERT_TRUE(dualStack) << "no IPv4 loopback connection";
            std::printf("no dual-stack IPv6 socket here; that client kind is not checked\n");
            continue;
        }
        const int accepted = listener.accept();
        ASSERT_GE(accepted, 0);
        for (const Method method : methods) {
            EXPECT_EQ(VHSocketOwner::peerUid(accepted, method), std::optional<uid_t>(::geteuid()))
                << nameOf(method) << (dualStack ? " dual-stack" : " IPv4");
            EXPECT_EQ(asker.ownerOfPeer(accepted, method), std::optional<uid_t>(::geteuid()))
                << nameOf(method) << (dualStack ? " dual-stack" : " IPv4") << ", kept socket";
        }
        // A peer that reset its connection has no socket left: nobody vouches for it.
        linger hard {1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(client);
        // Linger switched on with a zero timeout makes close() send a reset, so no half-closed
        // client socket stays behind to be found. The accepted descriptor is still open, and the
        // kept asker must not repeat the uid it gave above.
        for (const Method method : methods) {
            EXPECT_EQ(VHSocketOwner::peerUid(accepted, method), std::nullopt) << nameOf(method) << " after reset";
            EXPECT_EQ(asker.ownerOfPeer(accepted, method), std::nullopt) << nameOf(method) << " after reset, kept socket";
        }
        ::close(accepted);
    }
    // Not a TCP socket at all.
    EXPECT_EQ(VHSocketOwner::peerUid(-1), std::nullopt);
}

TEST(SocketOwnerAsRoot, PeerOfAnotherUserIsThatUser)
{
    const QString unavailable = OtherUserProcess::unavailableReason();
    if (!unavailable.isEmpty())
        GTEST_SKIP() << unavailable.toStdString();
    Listener listener;
    OtherUserProcess other;
    // The lambda leaves its descriptor open, as closing it would take away the socket that the
    // lookup has to find.
    ASSERT_TRUE(other.start([port = listener.port] { return connectTo(port, false) >= 0 ? 'C' : 'F'; }));
    // Checked before accept(): after an 'F' no connection is waiting and accept() would block.
    ASSERT_EQ(other.result(), 'C');
    const int accepted = listener.accept();
    ASSERT_GE(accepted, 0);
    VHSocketOwner asker;
    for (const Method method : methods) {
        EXPECT_EQ(VHSocketOwner::peerUid(accepted, method), std::optional<uid_t>(OtherUserProcess::Uid)) << nameOf(method);
        EXPECT_EQ(asker.ownerOfPeer(accepted, method), std::optional<uid_t>(OtherUserProcess::Uid)) << nameOf(method);
    }
    ::close(accepted);
}

TEST(SocketOwner, PortHoldersNameTheUsersListeningThere)
{
    Listener ours;
    for (const Method method : methods) {
        const auto holders = VHSocketOwner::portHolders(ours.port, method);
        ASSERT_TRUE(holders) << nameOf(method);
        // The whole list is compared, so a second entry, even the same uid twice, fails.
        EXPECT_EQ(*holders, QList<uid_t> {::geteuid()}) << nameOf(method);
    }
    quint16 freePort = 0;
    {
        Listener gone;
        freePort = gone.port;
    }
    // The destructor of `gone` has freed the port by now. A free port gives an empty list, which
    // differs from an optional without a value.
    EXPECT_EQ(VHSocketOwner::portHolders(freePort), QList<uid_t> {});
}

// Another user on every IPv6 and IPv4 address of a port covers the loopback
// address too.
TEST(SocketOwnerAsRoot, PortHoldersNameAnotherUserListeningOnEveryAddress)
{
    const QString unavailable = OtherUserProcess::unavailableReason();
    if (!unavailable.isEmpty())
        GTEST_SKIP() << unavailable.toStdString();
    // The port is picked on this side and released at the end of the block, so that the other
    // process can bind a number both sides know.
    quint16 freePort = 0;
    {
        Listener gone;
        freePort = gone.port;
    }
    OtherUserProcess other;
    ASSERT_TRUE(other.start([port = freePort] {
        const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
        // The address stays all zero, which is the IPv6 wildcard.
        sockaddr_in6 any {};
        any.sin6_family = AF_INET6;
        any.sin6_port = htons(port);
        return fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&any), sizeof any) == 0 && ::listen(fd, 1) == 0
            ? 'L'
            : 'F';
    }));
    ASSERT_EQ(other.result(), 'L');
    for (const Method method : methods) {
        const auto holders = VHSocketOwner::portHolders(freePort, method);
        ASSERT_TRUE(holders) << nameOf(method);
        EXPECT_EQ(*holders, QList<uid_t> {OtherUserProcess::Uid}) << nameOf(method);
    }
    EXPECT_EQ(VHSocketOwner::userName(OtherUserProcess::Uid), QStringLiteral("nobody"));
}

} // namespace
