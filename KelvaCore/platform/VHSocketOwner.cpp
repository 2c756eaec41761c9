/*
 * Finds the user behind a TCP socket by comparing address pairs with what the kernel lists.
 * Addresses from sockaddr, netlink and /proc are all brought into one Endpoint form, so that they
 * compare with ==. Both public questions try netlink first and fall back to /proc only when
 * netlink could not be asked; "asked, but nothing found" is an answer and ends the search. The
 * nested optionals and the Asked values carry that difference through the helpers.
 */
#include "VHSocketOwner.h"

#include <QByteArrayList>
#include <QFile>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// TCP states as the kernel numbers them.
constexpr int TcpTimeWait = 6;
constexpr int TcpListen = 10;
constexpr int TcpNewSynReceived = 12;

// An address in its IPv6 form (an IPv4 one mapped), each word as stored in
// network order; the port in host order.
struct Endpoint
{
    std::array<quint32, 4> words {};
    quint16 port = 0;

    bool operator==(const Endpoint &) const = default;

    bool isMapped() const { return words[0] == 0 && words[1] == 0 && words[2] == htonl(0xffff); }
    // Binding here conflicts with binding the IPv4 loopback address.
    bool coversLoopback() const
    {
        const bool any = words == std::array<quint32, 4> {};
        return any || (isMapped() && (words[3] == htonl(INADDR_LOOPBACK) || words[3] == 0));
    }
};

Endpoint mapped(quint32 ipv4, quint16 port)
{
    return {{0, 0, htonl(0xffff), ipv4}, port};
}

// Nothing for a family other than IPv4 and IPv6, such as a local socket. The structures are copied
// out with memcpy rather than read through a cast pointer.
std::optional<Endpoint> endpointOf(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET) {
        sockaddr_in in {};
        std::memcpy(&in, &address, sizeof in);
        return mapped(in.sin_addr.s_addr, ntohs(in.sin_port));
    }
    if (address.ss_family == AF_INET6) {
        sockaddr_in6 in6 {};
        std::memcpy(&in6, &address, sizeof in6);
        Endpoint endpoint;
        std::memcpy(endpoint.words.data(), &in6.sin6_addr, sizeof endpoint.words);
        endpoint.port = ntohs(in6.sin6_port);
        return endpoint;
    }
    return std::nullopt;
}

// ---- the socket-diagnostics netlink interface ----

enum class Asked { Answered, NotFound, Failed };

int openDiagSocket()
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return -1;
    // Bounds each recv() to two seconds, so a missing reply makes askKernel() fail instead of
    // blocking its caller for good.
    const timeval timeout {2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

// Sends one request on `fd` (a socket of openDiagSocket()); each socket the
// kernel describes goes to `take`. Messages of an earlier request that was
// given up (a time-out) are told apart by their sequence number and skipped.
Asked askKernel(int fd, const inet_diag_req_v2 &request, bool dump,
                const std::function<void(const inet_diag_msg &)> &take)
{
    if (fd < 0)
        return Asked::Failed;
    // Shared by all threads and sockets, so a reply left over on a reused socket does not carry
    // the number of the current request.
    static std::atomic<quint32> sequence {0};
    const quint32 number = ++sequence;

    // Sent as one block: the netlink header is 16 bytes, already a multiple of 4, so the body
    // follows where the kernel expects the payload.
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } message {};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | (dump ? NLM_F_DUMP : 0);
    message.header.nlmsg_seq = number;
    message.body = request;
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel)
        != ssize_t(sizeof message))
        return Asked::Failed;

    // Stays NotFound until a socket is described, so a dump that ends without one reports an
    // answer and not a failure.
    Asked result = Asked::NotFound;
    bool done = false;
    bool answered = false; // a message of this request came
    char buffer[32 * 1024];
    while (!done) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // A time-out ends here too, as a recv() error. Sockets already given to `take` are not
        // withdrawn, although the result is Failed.
        if (n <= 0) {
            result = Asked::Failed;
            break;
        }
        // Each message: its header, then its payload, padded to 4 bytes.
        for (qsizetype offset = 0; !done && offset + qsizetype(NLMSG_HDRLEN) <= n;) {
            nlmsghdr header {};
            // Copied out because a position in a char buffer need not be aligned for the
            // structure.
            std::memcpy(&header, buffer + offset, sizeof header);
            // A length below the header size would make the payload length negative, and one past
            // the received bytes would read outside the datagram; either ends this datagram.
            if (header.nlmsg_len < NLMSG_HDRLEN || offset + qsizetype(header.nlmsg_len) > n)
                break;
            const char *payload = buffer + offset + NLMSG_HDRLEN;
            const qsizetype payloadLength = qsizetype(header.nlmsg_len) - qsizetype(NLMSG_HDRLEN);
            // Moved on before the checks below, so that `continue` goes to the next message. With
            // a length of 70, the next header starts 72 bytes further on.
            offset += qsizetype(NLMSG_ALIGN(header.nlmsg_len));
            if (header.nlmsg_seq != number)
                continue;
            answered = true;
            // Closes a dump, which may span several datagrams; the outer loop keeps receiving
            // until it comes.
            if (header.nlmsg_type == NLMSG_DONE) {
                done = true;
            } else if (header.nlmsg_type == NLMSG_ERROR) {
                nlmsgerr error {};
                if (payloadLength >= qsizetype(sizeof error))
                    std::memcpy(&error, payload, sizeof error);
                // No such socket is an answer; anything else means we cannot tell.
                result = error.error == -ENOENT ? Asked::NotFound : Asked::Failed;
                done = true;
            } else if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY && payloadLength >= qsizetype(sizeof(inet_diag_msg))) {
                inet_diag_msg socket {};
                std::memcpy(&socket, payload, sizeof socket);
                // `take` sees each described socket, wanted or not; Answered says only that the
                // kernel described one, and the caller does the matching.
                if (result == Asked::NotFound)
                    result = Asked::Answered;
                take(socket);
            }
        }
        // A single lookup has no closing message, so the first datagram with a message of this
        // request completes it. A datagram holding only older messages does not count.
        if (!dump && answered)
            done = true;
    }
    return result;
}

// Brings the kernel's address into the form of the sockaddr overload, so the two compare directly.
// For IPv4 only the first of the four words holds the address.
Endpoint endpointOf(const __be32 (&address)[4], __be16 port, quint8 family)
{
    if (family == AF_INET)
        return mapped(address[0], ntohs(port));
    Endpoint endpoint;
    std::memcpy(endpoint.words.data(), address, sizeof endpoint.words);
    endpoint.port = ntohs(port);
    return endpoint;
}

inet_diag_req_v2 diagRequest(quint8 family)
{
    inet_diag_req_v2 request {};
    request.sdiag_family = family;
    request.sdiag_protocol = IPPROTO_TCP;
    // Both cookie words set to "no cookie" let the kernel look the socket up by its addresses
    // alone, without checking for one particular socket instance.
    request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return request;
}

void fillAddress(__be32 (&out)[4], const Endpoint &endpoint, quint8 family)
{
    // The reverse of mapped(): the IPv4 address is the last word of the mapped form. The other
    // words of `out` keep the zeros from diagRequest().
    if (family == AF_INET)
        out[0] = endpoint.words[3];
    else
        std::memcpy(out, endpoint.words.data(), sizeof out);
}

// Sockets in these states are no longer (or not yet) a process's own: the
// kernel reports no owner for them.
bool isOwnedState(int state)
{
    return state != TcpTimeWait && state != TcpNewSynReceived;
}

// The socket whose local end is `near` and remote end `far`.
std::optional<std::optional<uid_t>> netlinkOwner(int fd, const Endpoint &near, const Endpoint &far)
{
    // An IPv4 connection may come from an IPv4 socket or from a dual-stack IPv6 one.
    QList<quint8> families {AF_INET6};
    if (near.isMapped() && far.isMapped())
        families = {AF_INET, AF_INET6};
    bool asked = false;
    for (const quint8 family : families) {
        inet_diag_req_v2 request = diagRequest(family);
        // All states are let through here; the callback drops the ones without an owner.
        request.idiag_states = ~0u;
        request.id.idiag_sport = htons(near.port);
        request.id.idiag_dport = htons(far.port);
        fillAddress(request.id.idiag_src, near, family);
        fillAddress(request.id.idiag_dst, far, family);
        std::optional<uid_t> owner;
        // The kernel's lookup can fall back to a listening socket on the same port, so both ends
        // are compared before its user is believed.
        const Asked result = askKernel(fd, request, false, [&](const inet_diag_msg &socket) {
            if (isOwnedState(socket.idiag_state)
                && endpointOf(socket.id.idiag_src, socket.id.idiag_sport, socket.idiag_family) == near
                && endpointOf(socket.id.idiag_dst, socket.id.idiag_dport, socket.idiag_family) == far)
                owner = socket.idiag_uid;
        });
        if (owner)
            return owner;
        // One family that answered is enough to say "no such socket", even when the other one
        // failed.
        asked = asked || result != Asked::Failed;
    }
    // The inner type is spelled out because a plain nullopt would empty the outer optional and
    // read as "could not ask".
    if (asked)
        return std::optional<uid_t>(); // asked, and no such socket
    return std::nullopt;                // could not ask
}

// The users of matching listeners, each once, although one server often listens on both IPv4 and
// IPv6. Nothing only when both dumps failed.
std::optional<QList<uid_t>> netlinkListeners(quint16 port)
{
    const int fd = openDiagSocket();
    QList<uid_t> owners;
    bool asked = false;
    for (const quint8 family : {quint8(AF_INET), quint8(AF_INET6)}) {
        inet_diag_req_v2 request = diagRequest(family);
        // The field is a bit mask with one bit per state number: listening is state 10, so the
        // mask is 1 << 10 = 1024.
        request.idiag_states = 1u << TcpListen;
        const Asked result = askKernel(fd, request, true, [&](const inet_diag_msg &socket) {
            // The request names no port, so the dump brings listeners on other ports and addresses
            // too; they are filtered out here.
            const Endpoint local = endpointOf(socket.id.idiag_src, socket.id.idiag_sport, socket.idiag_family);
            if (local.port == port && local.coversLoopback() && !owners.contains(socket.idiag_uid))
                owners.append(socket.idiag_uid);
        });
        asked = asked || result != Asked::Failed;
    }
    if (fd >= 0)
        ::close(fd);
    if (!asked)
        return std::nullopt;
    return owners;
}

// ---- /proc/net/tcp and /proc/net/tcp6 ----

struct ProcSocket
{
    Endpoint local;
    Endpoint remote;
    int state = 0;
    uid_t uid = 0;
};

// "0100007F:4E18" (IPv4) or 32 hex digits and a port (IPv6): each 32-bit word
// printed as the number it is in memory.
std::optional<Endpoint> procEndpoint(const QByteArray &text)
{
    // Without a colon this is -1 and the next lines take the whole text for both parts; the check
    // on `colon` below rejects that.
    const qsizetype colon = text.indexOf(':');
    const QByteArray address = text.left(colon);
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok, 16);
    if (colon < 0 || !ok || port > 0xffff)
        return std::nullopt;
    if (address.size() == 8) {
        const quint32 word = address.toUInt(&ok, 16);
        return ok ? std::optional(mapped(word, quint16(port))) : std::nullopt;
    }
    if (address.size() != 32)
        return std::nullopt;
    Endpoint endpoint;
    endpoint.port = quint16(port);
    for (int i = 0; i < 4; ++i) {
        endpoint.words[size_t(i)] = address.mid(i * 8, 8).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
    }
    return endpoint;
}

// Every TCP socket of both tables; nothing when neither can be read.
std::optional<QList<ProcSocket>> procSockets()
{
    QList<ProcSocket> sockets;
    bool read = false;
    for (const char *path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(path));
        // One missing table is no failure, as tcp6 is absent on a system without IPv6.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        read = true;
        const QByteArrayList lines = file.readAll().split('\n');
        // Starts at 1 to skip the line of column titles.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // The columns are padded with spaces, so runs are squeezed before splitting. Field 1
            // is the local end, 2 the remote end, 3 the state in hex ("0A" is 10, listening) and 7
            // the user id in decimal.
            const QByteArrayList fields = lines.at(i).simplified().split(' ');
            if (fields.size() < 8)
                continue;
            const std::optional<Endpoint> local = procEndpoint(fields.at(1));
            const std::optional<Endpoint> remote = procEndpoint(fields.at(2));
            bool stateOk = false;
            bool uidOk = false;
            const int state = int(fields.at(3).toUInt(&stateOk, 16));
            const uid_t uid = fields.at(7).toUInt(&uidOk);
            // A line that does not parse in full is left out, without failing the rest of the
            // table.
            if (local && remote && stateOk && uidOk)
                sockets.append({*local, *remote, state, uid});
        }
    }
    if (!read)
        return std::nullopt;
    return sockets;
}

// Gives the same two-level result as netlinkOwner(), so peerOwner() can treat both alike.
std::optional<std::optional<uid_t>> procOwner(const Endpoint &near, const Endpoint &far)
{
    const std::optional<QList<ProcSocket>> sockets = procSockets();
    if (!sockets)
        return std::nullopt;
    for (const ProcSocket &socket : *sockets) {
        if (socket.local == near && socket.remote == far && isOwnedState(socket.state))
            return std::optional<uid_t>(socket.uid);
    }
    return std::optional<uid_t>();
}

std::optional<QList<uid_t>> procListeners(quint16 port)
{
    const std::optional<QList<ProcSocket>> sockets = procSockets();
    if (!sockets)
        return std::nullopt;
    QList<uid_t> owners;
    for (const ProcSocket &socket : *sockets) {
        if (socket.state == TcpListen && socket.local.port == port && socket.local.coversLoopback()
            && !owners.contains(socket.uid))
            owners.append(socket.uid);
    }
    return owners;
}

// The owner of the peer of `fd`, asking the netlink interface on `diag` (opened
// here when it is -1; closed again and set to -1 when it failed).
std::optional<uid_t> peerOwner(int &diag, int fd, VHSocketOwner::Method method)
{
    using Method = VHSocketOwner::Method;
    sockaddr_storage ours {};
    sockaddr_storage theirs {};
    socklen_t length = sizeof ours;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&ours), &length) != 0)
        return std::nullopt;
    // getsockname() has overwritten `length` with the size it used, so the full buffer size is set
    // again.
    length = sizeof theirs;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&theirs), &length) != 0)
        return std::nullopt;
    const std::optional<Endpoint> near = endpointOf(ours);
    const std::optional<Endpoint> far = endpointOf(theirs);
    if (!near || !far)
        return std::nullopt;
    // The peer's socket has the two ends the other way round.
    if (method != Method::ProcNet) {
        if (diag < 0)
            diag = openDiagSocket();
        if (const auto owner = netlinkOwner(diag, *far, *near))
            return *owner;
        // Dropping the failed socket also drops replies that may still arrive on it, and the next
        // question opens a new one.
        if (diag >= 0)
            ::close(diag);
        diag = -1;
        if (method == Method::Netlink)
            return std::nullopt;
    }
    if (const auto owner = procOwner(*far, *near))
        return *owner;
    return std::nullopt;
}

} // namespace

VHSocketOwner::~VHSocketOwner()
{
    if (m_diag >= 0)
        ::close(m_diag);
}

// Lends m_diag by reference, so peerOwner() can open, keep or reset it between calls. That
// unguarded sharing is why one instance must not be used from two threads at once.
std::optional<uid_t> VHSocketOwner::ownerOfPeer(int fd, Method method)
{
    return peerOwner(m_diag, fd, method);
}

std::optional<uid_t> VHSocketOwner::peerUid(int fd, Method method)
{
    // A socket for this one question, so calls share no descriptor; it is closed below unless
    // peerOwner() already did so.
    int diag = -1;
    const std::optional<uid_t> owner = peerOwner(diag, fd, method);
    if (diag >= 0)
        ::close(diag);
    return owner;
}

std::optional<QList<uid_t>> VHSocketOwner::portHolders(quint16 port, Method method)
{
    if (method != Method::ProcNet) {
        // An empty list still counts as an answer here, because the optional holds a value; only a
        // failed query goes on to /proc.
        if (auto owners = netlinkListeners(port))
            return owners;
        if (method == Method::Netlink)
            return std::nullopt;
    }
    return procListeners(port);
}

QString VHSocketOwner::userName(uid_t uid)
{
    passwd entry {};
    passwd *found = nullptr;
    char buffer[4096];
    // An unknown user gives 0 with `found` null, and an entry too large for the buffer gives an
    // error; both end in the number.
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}
