#pragma once

#include <QList>
#include <QtGlobal>
#include <QString>

#include <optional>
#include <sys/types.h>

// Which user owns a TCP socket on this computer. A loopback TCP peer carries no
// credentials of its own (unlike a local socket), but the kernel knows the user
// that made every socket: its socket-diagnostics netlink interface tells it, and
// /proc/net/tcp{,6} are read when that interface is not there.
//
// An instance keeps its netlink socket from one question to the next, for a
// caller that asks about every connection it accepts; the static functions
// open one for each question.
class VHSocketOwner final
{
    Q_DISABLE_COPY_MOVE(VHSocketOwner)

public:
    VHSocketOwner() = default;
    ~VHSocketOwner();

    enum class Method {
        Any,     // the netlink interface, else /proc
        Netlink, // only the netlink interface
        ProcNet, // only /proc/net/tcp and /proc/net/tcp6
    };

    // The user whose socket is the other end of the connected TCP socket `fd`
    // (both ends on this computer). Nothing when that socket is gone, is not on
    // this computer, or no method could tell.
    static std::optional<uid_t> peerUid(int fd, Method method = Method::Any);
    // The same, on this instance's netlink socket. Not thread-safe.
    std::optional<uid_t> ownerOfPeer(int fd, Method method = Method::Any);

    // The users whose sockets listen on TCP `port` at an address that covers the
    // IPv4 loopback address (127.0.0.1, any IPv4 address, any IPv6 address or
    // the mapped loopback). Nothing when no method could tell; an empty list
    // when none was found.
    static std::optional<QList<uid_t>> portHolders(quint16 port, Method method = Method::Any);

    // The account name of `uid`, else the number.
    static QString userName(uid_t uid);

private:
    int m_diag = -1; // the netlink socket, -1 until asked (or after it failed)
};
