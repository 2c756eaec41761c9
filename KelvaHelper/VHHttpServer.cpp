/*
 * Runs a small loopback HTTP server in which one I/O thread owns the listening socket and every
 * client connection. start() creates a Run and a thread whose IoLoop binds the port, retrying
 * until that works or stop() is called, and then waits on epoll. A connection is read, handled,
 * written and drained; a request that can't be answered at once goes to the thread pool, whose
 * result returns through Run::post() and an eventfd wake-up. Handlers know a connection by its
 * number only, so the loop may close it at any time. stop() raises a flag, wakes the loop and
 * joins the thread; the destructor then also waits for the handlers.
 */
#include "VHHttpServer.h"

#include "VHHttpRequestHandler.h"
#include "VHSocketOwner.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <arpa/inet.h>
#include <cerrno>
#include <deque>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>

using Clock = std::chrono::steady_clock;

namespace {

// These two share the epoll user-data field with connection numbers, which start at ListenId + 1 =
// 2, so a number tells the event's source without a separate type tag.
constexpr quint64 WakeId = 0;
constexpr quint64 ListenId = 1;
constexpr int ListenBacklog = 128;
constexpr qsizetype ReadChunk = 16 * 1024;

const char *reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Unknown";
    }
}

// Indented output of an empty object is still valid JSON, so a client that parses the body of an
// error answer gets an object without fields.
QByteArray emptyObjectBody()
{
    return QJsonDocument(QJsonObject()).toJson(QJsonDocument::Indented);
}

void closeDescriptor(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

// Requests up to this size are read on the I/O thread, to see whether the
// handler answers them at once; longer ones are read on a handler thread.
constexpr qsizetype AtOnceBodyLimit = 4 * 1024;

// The request object of a body; nothing when it is not a JSON object.
std::optional<QJsonObject> parseRequest(const QByteArray &body)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Valid JSON of another kind counts as no request: `[1, 2]` parses without error but gives
    // nothing, the same as malformed text.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// A handler's answer as written to the client: its "resultCode" is the status.
QByteArray answerBytes(QJsonObject answer)
{
    // take() removes the code from the object, so it reaches the client as the HTTP status and not
    // in the body. {"resultCode": 404, "a": 1} becomes status 404 with the body {"a": 1}; a
    // missing or non-numeric code becomes 500.
    const QJsonValue code = answer.take(QStringLiteral("resultCode"));
    const int status = code.isDouble() ? code.toInt() : 500;
    return VHHttpServer::responseBytes(status, QJsonDocument(answer).toJson(QJsonDocument::Indented));
}

} // namespace

// What the I/O thread of one start() shares with the handlers it started: the
// answers they hand back and the descriptor that wakes the thread.
struct VHHttpServer::Run
{
    struct Answer
    {
        // A number rather than a pointer: the connection may be closed before its answer is ready,
        // and the number then simply finds nothing.
        quint64 connection;
        QByteArray bytes;
    };

    int wakeFd = -1;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    // Set under `mutex` before the wake descriptor is closed. Whoever wakes the thread must check
    // it under the same lock, or the write could hit a descriptor number that the process has
    // since reused for something else.
    bool closed = false;
    std::deque<Answer> answers;

    // Call with `mutex` held and `closed` checked. Wake-ups add up in the eventfd counter, so
    // three calls before the loop runs cost it one read. A failed write is ignored: the counter is
    // then full, which means the descriptor is readable already.
    void wake()
    {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
    }

    // Called on handler threads. An answer that comes after the loop has shut down is discarded,
    // since its connection was closed with it.
    void post(quint64 connection, QByteArray bytes)
    {
        std::lock_guard locker(mutex);
        if (closed)
            return;
        answers.push_back({connection, std::move(bytes)});
        wake();
    }
};

// Lives on the stack of the I/O thread for one start(). Its members need no lock because that
// thread alone touches them; what other threads see goes through Run or through the server's
// atomics and mutexes.
class VHHttpServer::IoLoop
{
public:
    IoLoop(VHHttpServer *server, std::shared_ptr<Run> run)
        : m_server(server)
        , m_options(server->m_options)
        , m_run(std::move(run))
    {
    }

    void exec();

private:
    // A connection moves from left to right only and may skip Handling, as a refused request or
    // one answered at once does. The phase decides what an epoll event means and whether the
    // deadline counts.
    enum class Phase { Reading, Handling, Writing, Draining };

    struct Connection
    {
        Connection(int socket, quint64 number, quint16 port, VHHttpRequestParser::Limits limits)
            : fd(socket)
            , id(number)
            , parser(port, limits)
        {
        }
        int fd;
        // Numbers grow and are not reused within a loop, so the smallest one is also the oldest
        // connection.
        quint64 id;
        Phase phase = Phase::Reading;
        VHHttpRequestParser parser;
        bool continueSent = false;
        bool watchingOut = false; // EPOLLOUT, not the EPOLLIN it was added with
        QByteArray out;
        qsizetype written = 0;
        // Both read deadlines are measured from here and not from the last byte, so a client that
        // sends one byte now and then doesn't gain time.
        Clock::time_point accepted;
        Clock::time_point deadline;
        // Null until the request is handed to a handler thread, which holds the same object and
        // can learn from it that nobody waits for the answer any more.
        std::shared_ptr<VHCancellation> clientGone;
    };

    int bindSocket(int *error);
    void findPortHolder();
    void setPortHolder(std::optional<uid_t> holder);
    bool admit(int fd);
    bool makeRoom();
    bool waitForWake(std::chrono::milliseconds timeout);
    void drainWake();
    void acceptAll();
    void pauseAccepting();
    void readable(Connection &connection);
    void handleRequest(Connection &connection);
    void startWriting(Connection &connection, QByteArray bytes);
    void writable(Connection &connection);
    void deliverAnswers();
    void expireDeadlines();
    int msecsToNextDeadline() const;
    void watch(Connection &connection, quint32 events);
    void closeConnection(quint64 id);
    void shutDown();

    VHHttpServer *m_server;
    const Options &m_options;
    std::shared_ptr<Run> m_run;
    int m_listenFd = -1;
    int m_epollFd = -1;
    // The port really bound. It is what the parser compares the Host header with, and it differs
    // from the option when that is 0 and the system picks one.
    quint16 m_port = 0;
    quint64 m_nextId = ListenId + 1;
    std::unordered_map<quint64, std::unique_ptr<Connection>> m_connections;
    bool m_acceptPaused = false;
    Clock::time_point m_acceptResume;
    const uid_t m_ownUid = ::geteuid();
    QSet<qint64> m_loggedStrangers; // users whose refusal was logged; -1 for "cannot tell"
    VHSocketOwner m_socketOwner; // asked about every connection, on one netlink socket
    std::optional<uid_t> m_portHolder;
};

int VHHttpServer::IoLoop::bindSocket(int *error)
{
    // `error` has a meaning only when the result is -1; after a success it may hold a leftover
    // value.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    *error = errno;
    if (fd < 0) {
        qWarning("Failed to create socket (errno: %d)", errno);
        return -1;
    }
    // Address reuse only: port reuse would let another process listen beside us.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);

    // Bound to the loopback address only, so other machines can't connect.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_options.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // errno is copied before ::close(), which may change it; the caller needs the bind error to
    // tell a taken port from other failures.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        *error = errno;
        qWarning("Failed to bind port: %d (errno: %d)", int(m_options.port), errno);
        ::close(fd);
        return -1;
    }
    if (::listen(fd, ListenBacklog) != 0) {
        *error = errno;
        qWarning("Failed to listen on port: %d (errno: %d)", int(m_options.port), errno);
        ::close(fd);
        return -1;
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    return fd;
}

// Sleeps between bind attempts, but a stop() ends the sleep early. The result comes from the flag
// and not from poll(), so a timeout and an unrelated wake-up both mean "go on".
bool VHHttpServer::IoLoop::waitForWake(std::chrono::milliseconds timeout)
{
    pollfd entry {m_run->wakeFd, POLLIN, 0};
    const int n = ::poll(&entry, 1, int(timeout.count()));
    if (n > 0)
        drainWake();
    return !m_run->stopping.load();
}

// One read resets the eventfd to zero however many wake-ups were added. The descriptor is
// non-blocking, so reading it with nothing pending returns at once.
void VHHttpServer::IoLoop::drainWake()
{
    quint64 count = 0;
    [[maybe_unused]] const ssize_t n = ::read(m_run->wakeFd, &count, sizeof count);
}

void VHHttpServer::IoLoop::exec()
{
    while (!m_run->stopping.load()) {
        int error = 0;
        m_listenFd = bindSocket(&error);
        if (m_listenFd >= 0)
            break;
        // Another user listening here would be handed what the browser sends:
        // the user must hear of it.
        if (error == EADDRINUSE)
            findPortHolder();
        // The port is taken or cannot be bound: try again later, unless stopped meanwhile.
        if (!waitForWake(m_options.bindRetryInterval))
            break;
    }
    if (m_listenFd >= 0)
        setPortHolder(std::nullopt);
    // Stopped before the port could be bound. shutDown() is still needed: it marks the run closed
    // and closes the wake descriptor.
    if (m_listenFd < 0) {
        shutDown();
        return;
    }

    // The descriptors are watched level-triggered: what a call leaves unread is reported again by
    // the next epoll_wait. readable() relies on this when it returns before the socket is empty.
    m_epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event event {};
    event.events = EPOLLIN;
    event.data.u64 = WakeId;
    ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_run->wakeFd, &event);
    event.data.u64 = ListenId;
    ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_listenFd, &event);

    {
        // The store needs the mutex although the port is atomic: otherwise waitForListening()
        // could see 0, miss the notification that follows and sleep until its timeout.
        std::lock_guard locker(m_server->m_listenMutex);
        m_server->m_port.store(m_port);
    }
    m_server->m_listenChanged.notify_all();

    epoll_event events[64];
    while (!m_run->stopping.load()) {
        const int n = ::epoll_wait(m_epollFd, events, 64, msecsToNextDeadline());
        if (n < 0 && errno != EINTR) {
            qWarning("epoll_wait failed (errno: %d)", errno);
            break;
        }
        for (int i = 0; i < n; ++i) {
            const quint64 id = events[i].data.u64;
            if (id == WakeId) {
                // Drain first, then deliver. An answer posted between the two leaves the
                // descriptor readable and costs at most an empty round; in the other order its
                // wake-up would be swallowed and the answer would wait for some later event.
                drainWake();
                deliverAnswers();
            } else if (id == ListenId) {
                acceptAll();
            } else {
                // An earlier event of the same batch may have closed this connection, for example
                // through makeRoom(). Looking the number up again skips it, where a stored pointer
                // would dangle.
                auto found = m_connections.find(id);
                if (found == m_connections.end())
                    continue;
                Connection &connection = *found->second;
                // Handling and Draining go to readable() as well: it discards their bytes and
                // notices when the client closes.
                if (connection.phase == Phase::Writing)
                    writable(connection);
                else
                    readable(connection);
            }
        }
        expireDeadlines();
        // Watching the listening socket again is enough: connections that queued up during the
        // pause make it readable at once.
        if (m_acceptPaused && Clock::now() >= m_acceptResume) {
            m_acceptPaused = false;
            epoll_event listen {};
            listen.events = EPOLLIN;
            listen.data.u64 = ListenId;
            ::epoll_ctl(m_epollFd, EPOLL_CTL_MOD, m_listenFd, &listen);
        }
    }
    shutDown();
}

void VHHttpServer::IoLoop::shutDown()
{
    // Cancelling lets handlers that still work for these clients know that their answers are no
    // longer wanted. The thread doesn't wait for them here.
    for (auto &[id, connection] : m_connections) {
        if (connection->clientGone)
            connection->clientGone->cancel();
        closeDescriptor(connection->fd);
    }
    m_connections.clear();
    if (m_listenFd >= 0) {
        ::shutdown(m_listenFd, SHUT_RDWR);
        ::close(m_listenFd);
        m_listenFd = -1;
    }
    closeDescriptor(m_epollFd);
    m_epollFd = -1;
    {
        // Closing the descriptor and setting the flag happen under one lock, so neither post() nor
        // stop() can find the run open and then write to a closed descriptor.
        std::lock_guard locker(m_run->mutex);
        m_run->closed = true;
        m_run->answers.clear();
        ::close(m_run->wakeFd);
        m_run->wakeFd = -1;
    }
    {
        std::lock_guard locker(m_server->m_listenMutex);
        m_server->m_port.store(0);
    }
    m_server->m_listenChanged.notify_all();
}

void VHHttpServer::IoLoop::findPortHolder()
{
    const std::optional<QList<uid_t>> holders = VHSocketOwner::portHolders(m_options.port);
    if (!holders)
        return; // cannot tell: keep what we knew
    // Holders that are the user's own are not reported. With own uid 1000, the list {1000, 1001}
    // gives 1001 and {1000} gives nothing; of several other users the last one is kept.
    std::optional<uid_t> other;
    for (const uid_t uid : *holders) {
        if (uid != m_ownUid)
            other = uid;
    }
    setPortHolder(other);
}

void VHHttpServer::IoLoop::setPortHolder(std::optional<uid_t> holder)
{
    // Bind attempts repeat, so only a change gets past this point; otherwise each retry would log
    // and call back again.
    if (holder == m_portHolder)
        return;
    m_portHolder = holder;
    m_server->m_otherUserHoldingPort.store(holder ? qint64(*holder) : -1);
    if (holder) {
        qWarning().noquote() << QStringLiteral("Port %1 is held by another user of this computer (%2, uid %3): "
                                               "browser extensions are not served until it is free")
                                    .arg(m_options.port)
                                    .arg(VHSocketOwner::userName(*holder))
                                    .arg(*holder);
    } else {
        qInfo("Port %d is no longer held by another user", int(m_options.port));
    }
    // Runs on the I/O thread, so the callback holds up all serving while it works. It must not
    // call stop(), which joins this very thread.
    if (m_options.portHolderChanged)
        m_options.portHolderChanged(holder);
}

// A connection from another user's socket is closed before a byte of it is
// read: browsers and their extensions run as the user, and nobody else may ask
// for the user's logins. Logged once per user.
bool VHHttpServer::IoLoop::admit(int fd)
{
    const std::optional<uid_t> owner = m_socketOwner.ownerOfPeer(fd);
    // An owner that could not be determined compares unequal to any uid, so such a connection is
    // refused too.
    if (owner == m_ownUid)
        return true;
    ++m_server->m_refusedOtherUser;
    const qint64 key = owner ? qint64(*owner) : -1;
    // The size limit keeps the set from growing without end. Past 64 entries further users are
    // still refused and counted, just not logged.
    if (!m_loggedStrangers.contains(key) && m_loggedStrangers.size() < 64) {
        m_loggedStrangers.insert(key);
        if (owner) {
            qWarning().noquote() << QStringLiteral("Refused a connection from another user of this computer "
                                                   "(%1, uid %2): only the user's own programs are served")
                                        .arg(VHSocketOwner::userName(*owner))
                                        .arg(*owner);
        } else {
            qWarning("Refused a connection whose user could not be told: only the user's own programs are served");
        }
    }
    ::close(fd);
    return false;
}

// At the cap the newest connection is favoured: the oldest one still waiting
// for its request goes. Connections being handled or answered stay.
bool VHHttpServer::IoLoop::makeRoom()
{
    // With 5 in Handling and 7 and 9 in Reading, 7 is closed. When no connection is in Reading the
    // result is false and the caller turns the newcomer away.
    const Connection *oldest = nullptr;
    for (const auto &[id, connection] : m_connections) {
        if (connection->phase == Phase::Reading && (!oldest || id < oldest->id))
            oldest = connection.get();
    }
    if (!oldest)
        return false;
    ++m_server->m_closedForNewer;
    closeConnection(oldest->id);
    return true;
}

// exec() resumes once m_acceptResume has passed, and msecsToNextDeadline() takes that time into
// account so the loop wakes for it.
void VHHttpServer::IoLoop::pauseAccepting()
{
    // Out of descriptors or memory: the listening socket stays readable, so
    // accepting again at once would spin. Leave the backlog alone for a moment.
    ++m_server->m_acceptFailures;
    m_acceptPaused = true;
    m_acceptResume = Clock::now() + m_options.acceptBackoff;
    epoll_event listen {};
    listen.events = 0;
    listen.data.u64 = ListenId;
    ::epoll_ctl(m_epollFd, EPOLL_CTL_MOD, m_listenFd, &listen);
}

void VHHttpServer::IoLoop::acceptAll()
{
    // A mask of 0 doesn't silence errors and hang-ups, which epoll reports regardless, so an event
    // can still lead here during a pause.
    if (m_acceptPaused)
        return;
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            // These concern a single connection that broke while it was queued, or an interrupted
            // call; the next one can be accepted right away.
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
                continue;
            pauseAccepting();
            return;
        }
        // Checked before the capacity, so that a stranger's connection can't push out one of the
        // user's own. admit() has already closed the descriptor when it returns false.
        if (!admit(fd))
            continue;
        if (int(m_connections.size()) >= m_options.maxConnections && !makeRoom()) {
            ++m_server->m_refusedOverCapacity;
            ::close(fd);
            continue;
        }
        ++m_server->m_accepted;
        const quint64 id = m_nextId++;
        auto connection = std::make_unique<Connection>(fd, id, m_port, m_options.limits);
        connection->accepted = Clock::now();
        // The head gets the shorter of the two times. With 5 s for the head and 30 s for the whole
        // request, a client without a complete head is timed out after 5 s; readable() moves the
        // deadline to 30 s after acceptance once the head is in.
        connection->deadline = connection->accepted + std::min(m_options.headerTimeout, m_options.readTimeout);
        epoll_event event {};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.u64 = id;
        // A Connection doesn't close its descriptor when it is destroyed, so each path that gives
        // one up has to do so itself.
        if (::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &event) != 0) {
            ::close(fd);
            continue;
        }
        m_connections.emplace(id, std::move(connection));
    }
}

// The new mask replaces the old one: while a connection is watched for EPOLLOUT, incoming bytes
// aren't reported.
void VHHttpServer::IoLoop::watch(Connection &connection, quint32 events)
{
    epoll_event event {};
    event.events = events;
    event.data.u64 = connection.id;
    ::epoll_ctl(m_epollFd, EPOLL_CTL_MOD, connection.fd, &event);
}

// Destroys the Connection, so a caller's reference to it is dead afterwards and the caller must
// return without using it. An unknown number is ignored.
void VHHttpServer::IoLoop::closeConnection(quint64 id)
{
    auto found = m_connections.find(id);
    if (found == m_connections.end())
        return;
    Connection &connection = *found->second;
    if (connection.clientGone)
        connection.clientGone->cancel();
    ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, connection.fd, nullptr);
    ::close(connection.fd);
    m_connections.erase(found);
}

void VHHttpServer::IoLoop::readable(Connection &connection)
{
    char buffer[ReadChunk];
    for (;;) {
        const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            if (errno == EINTR)
                continue;
            // Once the request is in, a reset by the client is an ordinary way to leave and isn't
            // logged.
            if (connection.phase == Phase::Reading)
                qWarning("Failed to read request (errno: %d)", errno);
            closeConnection(connection.id);
            return;
        }
        if (n == 0) {
            // The client closed (or half-closed) before its answer: nobody waits for it.
            closeConnection(connection.id);
            return;
        }
        if (connection.phase != Phase::Reading)
            continue; // bytes past the request, or while lingering: discarded

        // Taken before feed(), so the change from "head incomplete" to "head complete" is seen
        // exactly once and the deadline is moved once.
        const bool hadHeader = connection.parser.isHeaderComplete();
        switch (connection.parser.feed(buffer, n)) {
        case VHHttpRequestParser::State::NeedMore:
            // The head came in time: the body has until the read deadline.
            if (!hadHeader && connection.parser.isHeaderComplete())
                connection.deadline = connection.accepted + m_options.readTimeout;
            // Sent only while the body is still incomplete, and once per connection. A client
            // whose body arrived along with the head gets the final answer directly.
            if (connection.parser.expectsContinue() && connection.parser.isHeaderComplete()
                && !connection.continueSent) {
                connection.continueSent = true;
                // The array includes the terminating zero, which must not be sent: 26 bytes in
                // memory, 25 on the wire.
                static const char continueLine[] = "HTTP/1.1 100 Continue\r\n\r\n";
                [[maybe_unused]] const ssize_t sent
                    = ::send(connection.fd, continueLine, sizeof continueLine - 1, MSG_NOSIGNAL);
            }
            break;
        case VHHttpRequestParser::State::Complete:
            // Whatever else the client sends is discarded on the next call.
            handleRequest(connection);
            // The answer may already have been written, or the connection closed by a failed send,
            // so `connection` must not be touched any more.
            return;
        case VHHttpRequestParser::State::Refused:
            startWriting(connection,
                         responseBytes(connection.parser.refusalStatus(), emptyObjectBody()));
            return;
        case VHHttpRequestParser::State::Dropped:
            closeConnection(connection.id);
            return;
        }
    }
}

void VHHttpServer::IoLoop::handleRequest(Connection &connection)
{
    VHHttpRequestHandler *handler = m_server->m_handler;
    const QByteArray body = connection.parser.body();
    // A small request that can be answered at once is, here: the hand-over to a
    // handler thread and back costs more than the answer.
    std::optional<std::optional<QJsonObject>> parsed;
    // The outer optional says whether the body was parsed, the inner one whether it was an object.
    // A 5000-byte body leaves the outer one empty and is parsed in the pool. A 300-byte array
    // fills the outer but not the inner one, and the handler gets "no object" without a second
    // parse.
    if (body.size() <= AtOnceBodyLimit) {
        parsed = parseRequest(body);
        if (*parsed) {
            // Runs on the I/O thread, so a slow answerAtOnce() would stall every connection. It
            // returns nothing to ask for a handler thread.
            if (std::optional<QJsonObject> answer = handler->answerAtOnce(**parsed)) {
                startWriting(connection, answerBytes(std::move(*answer)));
                return;
            }
        }
    }
    // Only what needs a handler thread waits for one: look-ups answered at once
    // are served while every handler waits (long polls, a window).
    if (m_server->m_pending.load() >= m_options.maxPendingRequests) {
        startWriting(connection, responseBytes(503, emptyObjectBody()));
        return;
    }
    connection.phase = Phase::Handling;
    connection.clientGone = VHCancellation::create();
    ++m_server->m_pending;

    // The task outlives neither this counter nor the server: the destructor waits for the pool. It
    // may outlive the connection and the loop, though, so it takes the number, its own share of
    // the body and a shared Run instead of references.
    std::atomic<int> *pending = &m_server->m_pending;
    auto run = m_run;
    const quint64 id = connection.id;
    const auto clientGone = connection.clientGone;
    m_server->m_pool.start([handler, pending, run, id, body, parsed, clientGone] {
        const std::optional<QJsonObject> request = parsed ? *parsed : parseRequest(body);
        run->post(id, answerBytes(handler->handleRequest(request, clientGone)));
        --*pending;
    });
}

// Tries to send at once, which can fail and destroy the connection; callers must not use it after
// this returns.
void VHHttpServer::IoLoop::startWriting(Connection &connection, QByteArray bytes)
{
    connection.phase = Phase::Writing;
    connection.out = std::move(bytes);
    connection.written = 0;
    connection.deadline = Clock::now() + m_options.writeTimeout;
    // Most answers fit the socket's buffer at once: the descriptor is watched
    // for room only when they don't.
    writable(connection);
}

void VHHttpServer::IoLoop::writable(Connection &connection)
{
    // A send may take only part. If 16000 of 40000 bytes go out, the next send starts at offset
    // 16000 with 24000 left, now or when epoll reports room. MSG_NOSIGNAL turns a vanished client
    // into an error instead of a SIGPIPE that would end the process.
    while (connection.written < connection.out.size()) {
        const ssize_t n = ::send(connection.fd, connection.out.constData() + connection.written,
                                 size_t(connection.out.size() - connection.written), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!connection.watchingOut) {
                    connection.watchingOut = true;
                    watch(connection, EPOLLOUT);
                }
                return;
            }
            if (errno == EINTR)
                continue;
            closeConnection(connection.id);
            return;
        }
        connection.written += n;
    }
    // Answered. Close our side and wait briefly for the client to close its own:
    // closing with unread bytes would reset the connection and could destroy the
    // answer before the client has read it.
    ::shutdown(connection.fd, SHUT_WR);
    connection.phase = Phase::Draining;
    connection.out.clear();
    connection.deadline = Clock::now() + m_options.lingerTimeout;
    // Back to watching for input, since the client's close is what ends the Draining phase. A
    // connection that was not switched to EPOLLOUT is still watched that way.
    if (connection.watchingOut) {
        connection.watchingOut = false;
        watch(connection, EPOLLIN | EPOLLRDHUP);
    }
}

void VHHttpServer::IoLoop::deliverAnswers()
{
    // The queue is taken in one swap so that nothing is sent under the lock and handlers can post
    // meanwhile.
    std::deque<Run::Answer> answers;
    {
        std::lock_guard locker(m_run->mutex);
        answers.swap(m_run->answers);
    }
    for (Run::Answer &answer : answers) {
        auto found = m_connections.find(answer.connection);
        if (found == m_connections.end())
            continue; // the client went away meanwhile
        startWriting(*found->second, std::move(answer.bytes));
    }
}

void VHHttpServer::IoLoop::expireDeadlines()
{
    const Clock::time_point now = Clock::now();
    // Collected first because both ways of ending a connection can erase it from the map, which
    // would break the iteration over it.
    std::vector<quint64> expired;
    for (const auto &[id, connection] : m_connections) {
        if (connection->phase != Phase::Handling && connection->deadline <= now)
            expired.push_back(id);
    }
    for (quint64 id : expired) {
        auto found = m_connections.find(id);
        if (found == m_connections.end())
            continue;
        Connection &connection = *found->second;
        // Only a client that still owes its request is told 408, and it gets a fresh write
        // deadline for that. One that doesn't take its answer, or doesn't close after it, is just
        // closed.
        if (connection.phase == Phase::Reading)
            startWriting(connection, responseBytes(408, emptyObjectBody()));
        else
            closeConnection(id);
    }
}

int VHHttpServer::IoLoop::msecsToNextDeadline() const
{
    const Clock::time_point now = Clock::now();
    Clock::time_point next = now + std::chrono::seconds(60);
    for (const auto &[id, connection] : m_connections) {
        if (connection->phase != Phase::Handling && connection->deadline < next)
            next = connection->deadline;
    }
    if (m_acceptPaused && m_acceptResume < next)
        next = m_acceptResume;
    if (next <= now)
        return 0;
    // Rounded up: with 0.3 ms left, rounding down would give 0 and the loop would spin until the
    // deadline passed. Without any deadline the wait is 60 s.
    return int(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
}

quint16 VHHttpServer::portFromEnvironment()
{
    bool ok = false;
    const uint port = qEnvironmentVariable("KELVA_HELPER_PORT").toUInt(&ok);
    // Unset, non-numeric or out-of-range values fall back to the default: "8080" gives 8080, while
    // "0", "70000" and "abc" give DefaultPort.
    return ok && port > 0 && port <= 65535 ? quint16(port) : DefaultPort;
}

QByteArray VHHttpServer::responseBytes(int status, const QByteArray &body)
{
    QByteArray bytes;
    // The extra 256 bytes leave room for the head, so that appending the body needn't reallocate.
    bytes.reserve(body.size() + 256);
    bytes += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    // One request per connection, hence "close". The remaining headers keep a browser from
    // guessing another content type, from running the answer as a page with scripts, and from
    // caching it.
    bytes += "Content-Type: text/html\r\n"
             "Connection: close\r\n"
             "Content-Length: "
        + QByteArray::number(body.size())
        + "\r\n"
          "X-Content-Type-Options: nosniff\r\n"
          "Content-Security-Policy: sandbox\r\n"
          "Cache-Control: no-store\r\n"
          "\r\n";
    bytes += body;
    return bytes;
}

VHHttpServer::VHHttpServer(VHHttpRequestHandler *handler, Options options)
    : m_handler(handler)
    , m_options(options)
{
    m_pool.setMaxThreadCount(options.maxHandlerThreads);
}

VHHttpServer::VHHttpServer(VHHttpRequestHandler *handler)
    : VHHttpServer(handler, Options())
{
}

VHHttpServer::~VHHttpServer()
{
    // stop() comes first because it cancels the open requests, so that handlers watching for that
    // can finish early. Tasks use the handler and m_pending, so both must exist until
    // waitForDone() returns; the handler has to outlive the server.
    stop();
    m_pool.waitForDone();
}

// True means that the thread runs, not that the port is bound: that happens on the thread and may
// take many attempts. waitForListening() tells when it is done. Calling it again before stop()
// changes nothing.
bool VHHttpServer::start()
{
    std::lock_guard locker(m_runMutex);
    if (m_thread.joinable())
        return true;
    // A new Run for each start: connection numbers begin at 2 again, so a late answer from an
    // earlier run could otherwise reach the wrong client. It goes to the old, closed Run and is
    // discarded.
    auto run = std::make_shared<Run>();
    run->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (run->wakeFd < 0) {
        qWarning("Failed to create the server's wake descriptor (errno: %d)", errno);
        return false;
    }
    m_run = run;
    m_thread = std::thread([this, run] {
        IoLoop loop(this, run);
        loop.exec();
    });
    return true;
}

void VHHttpServer::stop()
{
    std::lock_guard locker(m_runMutex);
    if (!m_thread.joinable())
        return;
    // Set before the wake-up, so the loop finds the flag when it wakes.
    m_run->stopping.store(true);
    {
        // Released before the join: the ending thread takes the same mutex in shutDown(), and
        // holding it here would deadlock.
        std::lock_guard runLocker(m_run->mutex);
        if (!m_run->closed)
            m_run->wake();
    }
    m_thread.join();
    m_run.reset();
}

bool VHHttpServer::isRunning() const
{
    return m_port.load() != 0;
}

quint16 VHHttpServer::waitForListening(std::chrono::milliseconds timeout) const
{
    std::unique_lock locker(m_listenMutex);
    // Returns 0 on a timeout. The notification from shutDown() doesn't end the wait early, because
    // the port is 0 then.
    m_listenChanged.wait_for(locker, timeout, [this] { return m_port.load() != 0; });
    return m_port.load();
}

VHHttpServer::Statistics VHHttpServer::statistics() const
{
    // The counters are read one after another, so the figures may be slightly out of step with
    // each other while the loop runs.
    return {m_accepted.load(), m_refusedOverCapacity.load(), m_acceptFailures.load(), m_refusedOtherUser.load(),
            m_closedForNewer.load()};
}

std::optional<uid_t> VHHttpServer::otherUserHoldingPort() const
{
    const qint64 holder = m_otherUserHoldingPort.load();
    // None is stored as -1 because 0 is a real user, root.
    return holder < 0 ? std::nullopt : std::optional<uid_t>(uid_t(holder));
}
