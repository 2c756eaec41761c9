/*
 * Checks the request parser by itself and then the whole server over real loopback sockets. The
 * parser runs through a table of raw requests, each fed whole and again byte by byte. The server
 * tests put EchoHandler behind the server: a test sends bytes with RawClient, the handler echoes
 * the JSON or blocks, and its atomic counters tell the test what reached it. A test has to start
 * the server and wait for it to listen before it connects, since the port is known only then or is
 * taken on a retry. Later tests cover time limits, caps, a taken port and a shortage of
 * descriptors.
 */
#include "OtherUserProcess.h"
#include "support/HelperFakes.h"
#include "VHHttpRequestHandler.h"
#include "VHHttpRequestParser.h"
#include "VHHttpServer.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using State = VHHttpRequestParser::State;

namespace {

// Given to the parser as the port a Host header must name. No socket is opened on it; the tests
// with a running server use a port chosen by the system.
constexpr quint16 Port = 19992;

// Each line in headers has to bring its own CRLF, because only the blank line that ends the head
// is added here. The default body is two bytes long, which is what "Content-Length: 2" states.
QByteArray withHeaders(const QByteArray &headers, const QByteArray &body = "{}")
{
    return "POST / HTTP/1.1\r\n" + headers + "\r\n" + body;
}

// The status is that of a refusal. It is 0 for the states Complete, NeedMore and Dropped, where
// the parser has no status to report.
struct ParserCase
{
    const char *name;
    QByteArray bytes;
    State state;
    int status;
};

// Every case gives the same result whether the bytes arrive at once or one by one.
TEST(HttpRequestParser, FramingHeaderChecksAndLimits)
{
    const QByteArray host = "Host: 127.0.0.1:19992\r\n";
    const QByteArray length = "Content-Length: 2\r\n";
    // A length of 3 with the two bytes "{}" leaves one byte owing, so that case ends in NeedMore.
    // The control byte case passes the length 10 explicitly, since a plain C string would end at
    // its NUL. The endless header has no line end at all, so the size limit must hold for an
    // unfinished line too. A length too big for 64 bits is refused with 413 like a merely huge
    // one, not with 400 as malformed.
    const ParserCase cases[] = {
        {"plain", withHeaders(host + length), State::Complete, 0},
        {"header names in any case", withHeaders("hOsT: LOCALHOST:19992\r\nCONTENT-length: 2\r\n"), State::Complete, 0},
        {"bare line feeds", "POST / HTTP/1.1\nHost: localhost:19992\ncontent-length: 2\n\n{}", State::Complete, 0},
        {"leading empty lines", "\r\n" + withHeaders(host + length), State::Complete, 0},
        {"body longer than stated", withHeaders(host + length, "{}garbage"), State::Complete, 0},
        {"body still short", withHeaders(host + "Content-Length: 3\r\n"), State::NeedMore, 0},
        {"browser extension origin", withHeaders(host + length + "Origin: chrome-extension://abcdef\r\n"),
         State::Complete, 0},
        {"firefox extension origin", withHeaders(host + length + "Origin: moz-extension://1234-5678\r\n"),
         State::Complete, 0},
        {"no content-length", withHeaders(host), State::Dropped, 0},
        {"zero content-length", withHeaders(host + "Content-Length: 0\r\n"), State::Dropped, 0},
        {"negative content-length", withHeaders(host + "Content-Length: -2\r\n"), State::Refused, 400},
        {"non-numeric content-length", withHeaders(host + "Content-Length: 2x\r\n"), State::Refused, 400},
        {"two content-lengths", withHeaders(host + length + length), State::Refused, 400},
        {"chunked body", withHeaders(host + "Transfer-Encoding: chunked\r\n"), State::Refused, 400},
        {"huge content-length", withHeaders(host + "Content-Length: 1000000000000\r\n"), State::Refused, 413},
        {"overflowing content-length", withHeaders(host + "Content-Length: 99999999999999999999999999\r\n"),
         State::Refused, 413},
        {"broken request line", "POST /\r\n" + host + length + "\r\n{}", State::Refused, 400},
        {"unknown version", "POST / HTTP/2.0\r\n" + host + length + "\r\n{}", State::Refused, 400},
        {"header without colon", withHeaders(host + length + "Broken\r\n"), State::Refused, 400},
        {"space before colon", withHeaders(host + "Content-Length : 2\r\n"), State::Refused, 400},
        {"folded header", withHeaders(host + length + "X-A: b\r\n c\r\n"), State::Refused, 400},
        {"control byte in a value", withHeaders(host + length + QByteArray("X-A: b\0c\r\n", 10)), State::Refused,
         400},
        {"too many header bytes", withHeaders(host + "X-Long: " + QByteArray(17000, 'a') + "\r\n" + length),
         State::Refused, 431},
        {"endless header", "POST / HTTP/1.1\r\nX: " + QByteArray(20000, 'a'), State::Refused, 431},
        // A page that rebinds its own name to 127.0.0.1, or names another port.
        {"no host", withHeaders(length), State::Refused, 403},
        {"foreign host", withHeaders("Host: evil.example:19992\r\n" + length), State::Refused, 403},
        {"host without port", withHeaders("Host: localhost\r\n" + length), State::Refused, 403},
        {"host with other port", withHeaders("Host: 127.0.0.1:80\r\n" + length), State::Refused, 403},
        {"two hosts", withHeaders(host + host + length), State::Refused, 400},
        // A web page's origin, however written.
        {"http origin", withHeaders(host + length + "Origin: http://evil.example\r\n"), State::Refused, 403},
        {"https origin", withHeaders(host + length + "Origin: HTTPS://evil.example\r\n"), State::Refused, 403},
        {"file origin", withHeaders(host + length + "Origin: file://\r\n"), State::Refused, 403},
        {"null origin", withHeaders(host + length + "Origin: null\r\n"), State::Refused, 403},
        {"odd origin", withHeaders(host + length + "Origin: data:text/html\r\n"), State::Refused, 403},
    };
    for (const ParserCase &c : cases) {
        // A parser keeps its state between feeds, so each case, and each way of feeding it, gets a
        // fresh one.
        VHHttpRequestParser whole(Port);
        EXPECT_EQ(whole.feed(c.bytes), c.state) << c.name;
        EXPECT_EQ(whole.refusalStatus(), c.status) << c.name;
        // The body is compared only when the request is complete. For "{}garbage" with a length of
        // 2 it must still be "{}", so surplus bytes are cut off and not reported as an error.
        if (c.state == State::Complete) {
            EXPECT_EQ(whole.body(), "{}") << c.name;
        }

        VHHttpRequestParser bytewise(Port);
        // Feeding ends at the first state other than NeedMore. With "{}garbage" that is right
        // after the closing brace, so the surplus is never fed here, while the whole feed above
        // does see it.
        for (char byte : c.bytes) {
            if (bytewise.feed(&byte, 1) != State::NeedMore)
                break;
        }
        EXPECT_EQ(bytewise.state(), c.state) << c.name << " (one byte at a time)";
        EXPECT_EQ(bytewise.refusalStatus(), c.status) << c.name << " (one byte at a time)";
        if (c.state == State::Complete) {
            EXPECT_EQ(bytewise.body(), "{}") << c.name;
        }
    }
}

// Echoes the request back, or waits for its client to go away when asked to.
class EchoHandler final : public VHHttpRequestHandler
{
public:
    // The status travels in "resultCode": 400 when the body was no JSON object, otherwise the
    // request's own "status" or 200. A test thus picks the status line it wants, as {"status":400}
    // does.
    QJsonObject handleRequest(const std::optional<QJsonObject> &request,
                              const std::shared_ptr<VHCancellation> &clientGone) override
    {
        // Counted before the request is looked at, so bodies that are not JSON objects count as
        // calls too. Requests answered by answerAtOnce do not.
        ++calls;
        if (!request)
            return {{QStringLiteral("resultCode"), 400}};
        if (request->value(QStringLiteral("block")).toBool()) {
            // Raised before the wait, so a test can hold back its next step until the request is
            // known to be inside the handler.
            ++blocked;
            std::mutex mutex;
            std::condition_variable gone;
            bool cancelled = false;
            // The callback captures the mutex, the condition variable and the flag by reference.
            // The subscription is declared after them and so is destroyed before them. Setting the
            // flag under the mutex keeps the wake-up from falling between the waiter's check and
            // its sleep.
            auto subscription = clientGone->subscribe([&] {
                std::lock_guard locker(mutex);
                cancelled = true;
                gone.notify_all();
            });
            std::unique_lock locker(mutex);
            // The predicate also catches a cancellation that came before the wait began. The 20
            // seconds only bound a failing test: on a timeout the flag is still false and
            // sawClientGone is not raised.
            gone.wait_for(locker, 20s, [&] { return cancelled; });
            if (cancelled)
                ++sawClientGone;
            locker.unlock();
        }
        QJsonObject answer = *request;
        answer.insert(QStringLiteral("resultCode"), request->value(QStringLiteral("status")).toInt(200));
        return answer;
    }
    // {"atOnce": true} is answered without a handler thread.
    std::optional<QJsonObject> answerAtOnce(const QJsonObject &request) override
    {
        // A missing "atOnce" reads as false, and the empty result then leaves the request to
        // handleRequest.
        if (!request.value(QStringLiteral("atOnce")).toBool())
            return std::nullopt;
        ++answeredAtOnce;
        QJsonObject answer = request;
        answer.insert(QStringLiteral("resultCode"), 200);
        return answer;
    }
    // The counters are atomic because the test thread reads them while the server's threads raise
    // them.
    std::atomic<int> calls {0};
    std::atomic<int> answeredAtOnce {0};
    std::atomic<int> blocked {0};
    std::atomic<int> sawClientGone {0};
};

// Holds one handler and one server for each test. The server is not started in SetUp, so that a
// test can first fill in the limits and timeouts it is about.
class HttpServerTest : public ::testing::Test
{
protected:
    // Port 0 makes the system choose a free port, whatever the caller put in the options. The real
    // number comes from waitForListening, which gives 0 when the server is not listening within
    // the time allowed.
    void startServer(VHHttpServer::Options options = VHHttpServer::Options())
    {
        options.port = 0;
        server = std::make_unique<VHHttpServer>(&handler, options);
        ASSERT_TRUE(server->start());
        port = server->waitForListening(5s);
        ASSERT_NE(port, 0);
    }
    // Only builds the bytes of a request and sends nothing. The current port goes into it, so it
    // has to be called after startServer.
    QByteArray post(const QByteArray &json, const QByteArray &extra = {})
    {
        return RawClient::request(port, json, extra);
    }

    // Declared before the server, so it is destroyed after it: the server holds a pointer to this
    // handler and may still be using it while it shuts down.
    EchoHandler handler;
    std::unique_ptr<VHHttpServer> server;
    quint16 port = 0;
};

// The tests that connect as another user, which only root can.
using HttpServerTestAsRoot = HttpServerTest;

TEST_F(HttpServerTest, AnswersWithStatusFromResultCodeAndTheAgreedHeaders)
{
    startServer();
    // The "status" of 400 is turned into "resultCode" by the handler, which shows that the status
    // line follows the handler's answer and is not fixed at 200.
    const HttpReply reply = RawClient::exchange(port, post(R"({"hello":"world","status":400})"));
    ASSERT_TRUE(reply.answered);
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(reply.headers.value("content-type"), "text/html");
    EXPECT_EQ(reply.headers.value("connection"), "close");
    EXPECT_EQ(reply.headers.value("x-content-type-options"), "nosniff");
    EXPECT_EQ(reply.headers.value("content-security-policy"), "sandbox");
    EXPECT_EQ(reply.headers.value("cache-control"), "no-store");
    EXPECT_EQ(reply.headers.value("content-length").toInt(), reply.body.size());
    // Pretty-printed, without the status entry.
    EXPECT_TRUE(reply.body.contains("\n    \"hello\": \"world\""));
    // The status entry is for the server alone: it sets the status line and is taken out before
    // the body is written.
    EXPECT_FALSE(reply.json().contains(QStringLiteral("resultCode")));
    EXPECT_EQ(reply.json().value(QStringLiteral("hello")).toString(), QStringLiteral("world"));
}

TEST_F(HttpServerTest, FramingOverTheWire)
{
    startServer();
    // One byte per write.
    HttpReply reply = RawClient::exchange(port, post(R"({"a":1})"), 1);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json().value(QStringLiteral("a")).toInt(), 1);

    // A body longer than its content-length is answered from the stated part.
    reply = RawClient::exchange(port, post(R"({"a":2})") + "trailing junk");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json().value(QStringLiteral("a")).toInt(), 2);

    // Bodies that are not a JSON object reach the handler as nothing.
    for (const QByteArray &body : {QByteArray("not json"), QByteArray("[1,2]"), QByteArray("\"text\""),
                                  QByteArray("{\"a\":")}) {
        reply = RawClient::exchange(port, post(body));
        EXPECT_EQ(reply.status, 400) << body.constData();
        // The handler's answer held nothing but "resultCode". With that removed an empty object is
        // left, which pretty-prints as a brace on each of two lines.
        EXPECT_EQ(reply.body.trimmed(), "{\n}");
    }

    // No content-length: closed without an answer.
    reply = RawClient::exchange(port, "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                                          + "\r\n\r\n{}");
    // This is the parser's Dropped state seen from outside: the connection ends without even a
    // status line.
    EXPECT_FALSE(reply.answered);

    // Refusals carry their status.
    reply = RawClient::exchange(port, post("{}", "Origin: https://evil.example\r\n"));
    EXPECT_EQ(reply.status, 403);
    reply = RawClient::exchange(port, "POST / HTTP/1.1\r\nHost: localhost:" + QByteArray::number(port)
                                          + "\r\nContent-Length: 1000000000000\r\n\r\n{");
    EXPECT_EQ(reply.status, 413);

    // "Expect: 100-continue" gets its interim answer, then the real one.
    const int fd = RawClient::connectTo(port);
    ASSERT_GE(fd, 0);
    const QByteArray full = post(R"({"a":3})", "Expect: 100-continue\r\n");
    // The 4 takes in the blank line, so the first send is the complete head without any body. The
    // server then has to send its interim answer before the body arrives.
    const qsizetype headerEnd = full.indexOf("\r\n\r\n") + 4;
    ASSERT_TRUE(RawClient::sendAll(fd, full.left(headerEnd)));
    char interim[64] = {};
    // The interim answer is 25 bytes, well within the buffer. It is read here so that readReply
    // below starts at the real status line.
    const ssize_t n = ::recv(fd, interim, sizeof interim, 0);
    // A failed recv returns -1; raising it to 0 makes the comparison fail on an empty array
    // instead of building one with a negative length.
    EXPECT_EQ(QByteArray(interim, int(std::max<ssize_t>(n, 0))), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(RawClient::sendAll(fd, full.mid(headerEnd)));
    reply = RawClient::readReply(fd);
    ::close(fd);
    EXPECT_EQ(reply.json().value(QStringLiteral("a")).toInt(), 3);
}

TEST_F(HttpServerTest, SlowSendersAndResetClientsDoNotStopTheServer)
{
    VHHttpServer::Options options;
    // Short enough for the 408 to arrive well within the five seconds that readReply is given
    // below.
    options.readTimeout = 300ms;
    startServer(options);

    // A sender that stops half-way through its header is answered 408 and closed.
    const int slow = RawClient::connectTo(port);
    ASSERT_GE(slow, 0);
    ASSERT_TRUE(RawClient::sendAll(slow, "POST / HTTP/1.1\r\nHost: 127.0.0.1:"));
    // Meanwhile other clients are served.
    EXPECT_EQ(RawClient::exchange(port, post("{}")).status, 200);
    const HttpReply timedOut = RawClient::readReply(slow, 5s);
    ::close(slow);
    EXPECT_EQ(timedOut.status, 408);

    // A client that resets its connection mid-body.
    for (int i = 0; i < 20; ++i) {
        const int fd = RawClient::connectTo(port);
        ASSERT_GE(fd, 0);
        // {"a":1} has seven bytes and the last three are held back, so the stated length is never
        // reached and the handler must not be called for these clients.
        RawClient::sendAll(fd, post(R"({"a":1})").chopped(3));
        // Lingering switched on with zero seconds makes close drop the connection with a reset
        // instead of an orderly end.
        linger hard {1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(fd);
    }
    // A client that connects and says nothing at all.
    const int silent = RawClient::connectTo(port);
    // The silent connection is still open during this exchange, so the answer shows that it does
    // not hold up others.
    EXPECT_EQ(RawClient::exchange(port, post(R"({"after":true})")).status, 200);
    ::close(silent);
    // The two calls are the plain "{}" and the "after" request. The slow, the reset and the silent
    // clients never completed a request.
    EXPECT_EQ(handler.calls.load(), 2);
}

TEST_F(HttpServerTest, ClientDisconnectCancelsItsRequest)
{
    startServer();
    const int fd = RawClient::connectTo(port);
    ASSERT_TRUE(RawClient::sendAll(fd, post(R"({"block":true})")));
    // The close must come after the handler has begun; closing sooner could end the request before
    // there was anything to cancel. The count is asserted afterwards because the poll itself
    // reports nothing here.
    pollUntil([&] { return handler.blocked.load() != 0; });
    ASSERT_EQ(handler.blocked.load(), 1);
    ::close(fd);
    pollUntil([&] { return handler.sawClientGone.load() != 0; });
    EXPECT_EQ(handler.sawClientGone.load(), 1);
}

TEST_F(HttpServerTest, PendingRequestsAreCapped)
{
    VHHttpServer::Options options;
    options.maxPendingRequests = 2;
    startServer(options);
    const int first = RawClient::connectTo(port);
    const int second = RawClient::connectTo(port);
    RawClient::sendAll(first, post(R"({"block":true})"));
    RawClient::sendAll(second, post(R"({"block":true})"));
    // Both places must be taken before the third request goes out. Otherwise it could overtake one
    // of the blocking ones, be served, and give 200 instead of 503.
    pollUntil([&] { return handler.blocked.load() >= 2; });
    EXPECT_EQ(RawClient::exchange(port, post("{}")).status, 503);
    // What needs no handler thread is answered all the same.
    const HttpReply atOnce = RawClient::exchange(port, post(R"({"atOnce":true,"n":7})"));
    // The cap is still reached at this point, as both blocking clients are connected. It limits
    // requests waiting on a handler thread, not answers as such.
    EXPECT_EQ(atOnce.status, 200);
    EXPECT_EQ(atOnce.json().value(QStringLiteral("n")).toInt(), 7);
    EXPECT_EQ(handler.answeredAtOnce.load(), 1);
    ::close(first);
    ::close(second);
    pollUntil([&] { return handler.sawClientGone.load() >= 2; });
    EXPECT_EQ(RawClient::exchange(port, post("{}")).status, 200);
}

// What another user of the computer gets: the connection closes before a byte of
// it is read, the handler never sees it, and our own requests are served as ever.
TEST_F(HttpServerTestAsRoot, AnotherUsersConnectionIsClosedUnread)
{
    const QString unavailable = OtherUserProcess::unavailableReason();
    if (!unavailable.isEmpty())
        GTEST_SKIP() << unavailable.toStdString();
    startServer();
    OtherUserProcess other;
    // The returned letter is what result() hands back below: F for no connection, A for an answer,
    // 0 for an orderly close, R for a reset and T for anything else, such as the timeout.
    ASSERT_TRUE(other.start([this] {
        const int fd = RawClient::connectTo(port);
        if (fd < 0)
            return 'F';
        // Bounds the recv to five seconds. A server that kept the connection open without
        // answering would then show up as T, not as a test that hangs.
        const timeval timeout {5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        RawClient::sendAll(fd, post(R"({"command":"getItemsForURL","url":"https://bank.com/"})"));
        char byte = 0;
        const ssize_t n = ::recv(fd, &byte, 1, 0);
        ::close(fd);
        if (n > 0)
            return 'A'; // answered
        if (n == 0)
            return '0'; // closed
        return errno == ECONNRESET ? 'R' : 'T';
    }));
    const char outcome = other.result();
    // Both outcomes mean closed unread. TCP sends a reset when a socket is closed with received
    // bytes still waiting, so it depends on timing whether the client sees an end or a reset.
    EXPECT_TRUE(outcome == '0' || outcome == 'R') << "the other user got: " << outcome;
    EXPECT_EQ(handler.calls.load(), 0);
    EXPECT_EQ(server->statistics().refusedOtherUser, 1u);
    EXPECT_EQ(RawClient::exchange(port, post(R"({"ours":true})")).status, 200);
    EXPECT_EQ(handler.calls.load(), 1);
}

TEST_F(HttpServerTest, IdleConnectionsMakeRoomForTheNewestAndGetAShortDeadline)
{
    VHHttpServer::Options options;
    options.maxConnections = 8;
    // The two deadlines are far apart, 200 ms for the head and 10 s for reading, so the checks
    // below can tell which of them was applied.
    options.headerTimeout = 200ms;
    options.readTimeout = 10s;
    startServer(options);

    // Connections that never send a request fill every slot: the newest is served.
    std::vector<int> idle;
    for (int i = 0; i < options.maxConnections; ++i)
        idle.push_back(RawClient::connectTo(port));
    // Eight idle clients fill the limit of eight, so this ninth connection can be served only if
    // an older one gives way.
    EXPECT_EQ(RawClient::exchange(port, post(R"({"newest":true})")).status, 200);
    EXPECT_GE(server->statistics().closedForNewer, 1u);
    for (const int fd : idle)
        ::close(fd);

    // A client silent past the head deadline is answered 408 long before the read deadline.
    const int silent = RawClient::connectTo(port);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(RawClient::readReply(silent, 5s).status, 408);
    // Three seconds lie between the two deadlines: far more than 200 ms even on a busy machine,
    // far less than 10 s.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
    ::close(silent);

    // Once the head is in, the body may take longer.
    const QByteArray request = post(R"({"slowBody":true})");
    const qsizetype headEnd = request.indexOf("\r\n\r\n") + 4;
    const int slowBody = RawClient::connectTo(port);
    ASSERT_TRUE(RawClient::sendAll(slowBody, request.left(headEnd)));
    // 500 ms is past the head deadline but within the read deadline. A 200 afterwards shows that
    // the head deadline stops counting once the head has arrived.
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(RawClient::sendAll(slowBody, request.mid(headEnd)));
    EXPECT_EQ(RawClient::readReply(slowBody).status, 200);
    ::close(slowBody);
}

// A loopback port that nothing listens on just now.
quint16 freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero from the initialisation, which lets bind choose one; getsockname then
    // writes the chosen number back into the same structure.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    // The socket is closed by now, so the number is not reserved. Callers bind it soon after, and
    // another process could still get in first.
    return ntohs(address.sin_port);
}

TEST(HttpServer, StopAndStartLeaveExactlyOneListener)
{
    EchoHandler handler;
    VHHttpServer::Options options;
    options.port = freePort();
    VHHttpServer server(&handler, options);
    // Going round three times on one fixed port also checks that stop has let go of it, since the
    // next start must bind the same number.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(server.start()); // already running: no second listener
        ASSERT_EQ(server.waitForListening(5s), options.port);
        EXPECT_EQ(RawClient::post(options.port, {{QStringLiteral("round"), round}}).status, 200);
        server.stop();
        // The -1 is a failed connect. A listener left over from the second start would still
        // accept here.
        EXPECT_EQ(RawClient::connectTo(options.port), -1) << "still listening after stop";
    }
}

TEST(HttpServer, RetriesWhileThePortIsTaken)
{
    const quint16 port = freePort();
    const int squatter = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(squatter, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(squatter, 1), 0);

    EchoHandler handler;
    VHHttpServer::Options options;
    options.port = port;
    options.bindRetryInterval = 50ms;
    VHHttpServer server(&handler, options);
    // Succeeds although the port is taken: start does not wait for the bind, which goes on being
    // tried in the background.
    ASSERT_TRUE(server.start());
    // Long enough for several retries at 50 ms, each of which must fail while the squatter
    // listens; 0 means not listening yet.
    EXPECT_EQ(server.waitForListening(300ms), 0);
    ::close(squatter);
    EXPECT_EQ(server.waitForListening(5s), port);
    EXPECT_EQ(RawClient::post(port, {}).status, 200);
    server.stop();
}

// Another user listening on the port first would be handed what browsers send:
// the server names that user, is not running, and binds once the port is free.
TEST(HttpServerAsRoot, AnotherUserHoldingThePortIsReported)
{
    const QString unavailable = OtherUserProcess::unavailableReason();
    if (!unavailable.isEmpty())
        GTEST_SKIP() << unavailable.toStdString();
    const quint16 port = freePort();
    OtherUserProcess squatter;
    ASSERT_TRUE(squatter.start(OtherUserProcess::listenOnLoopback(port)));
    // The L says that the other user is listening. The server may start only after that, or it
    // could win the port itself.
    ASSERT_EQ(squatter.result(), 'L');

    std::mutex mutex;
    std::vector<std::optional<uid_t>> reports;
    EchoHandler handler;
    VHHttpServer::Options options;
    options.port = port;
    options.bindRetryInterval = 50ms;
    // The callback may run on the server's own thread while the test thread lives on, so the list
    // is guarded. The list and the mutex are declared before the server and outlive it.
    options.portHolderChanged = [&](std::optional<uid_t> holder) {
        std::lock_guard locker(mutex);
        reports.push_back(holder);
    };
    VHHttpServer server(&handler, options);
    ASSERT_TRUE(server.start());
    // Half a second spans about ten retries at 50 ms, enough for repeated reports to show up in
    // the list compared at the end.
    EXPECT_EQ(server.waitForListening(500ms), 0);
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(server.otherUserHoldingPort(), std::optional<uid_t>(OtherUserProcess::Uid));

    squatter.finish();
    EXPECT_EQ(server.waitForListening(5s), port);
    EXPECT_TRUE(server.isRunning());
    EXPECT_EQ(server.otherUserHoldingPort(), std::nullopt);
    EXPECT_EQ(RawClient::post(port, {}).status, 200);
    // Stopped before the list is read, so that no further report can be added after the
    // comparison.
    server.stop();
    std::lock_guard locker(mutex);
    // Told once when found, once when free again: not at every retry.
    EXPECT_EQ(reports, (std::vector<std::optional<uid_t>> {OtherUserProcess::Uid, std::nullopt}));
}

TEST(HttpServer, StopWakesAServerThatWaitsToBind)
{
    EchoHandler handler;
    const int squatter = ::socket(AF_INET, SOCK_STREAM, 0);
    const quint16 port = freePort();
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Bound but not listening. Holding the address is enough to make the server's bind fail and
    // send it into its wait.
    ASSERT_EQ(::bind(squatter, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    VHHttpServer::Options options;
    options.port = port;
    // So long that the test can finish only if stop interrupts the wait. There is no other check:
    // returning at all is the result.
    options.bindRetryInterval = 1h;
    VHHttpServer server(&handler, options);
    ASSERT_TRUE(server.start());
    server.stop(); // returns although the retry would wait an hour
    ::close(squatter);
}

TEST_F(HttpServerTest, RunningOutOfDescriptorsDoesNotSpin)
{
    VHHttpServer::Options options;
    options.acceptBackoff = 100ms;
    startServer(options);

    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The client sockets are made first and every other descriptor below the
    // limit is taken, so the server's accept (on its own thread) fails with
    // EMFILE however the threads interleave.
    std::vector<int> clients;
    for (int i = 0; i < 4; ++i)
        clients.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_GE(*std::min_element(clients.begin(), clients.end()), 0);
    rlimit tight = saved;
    // The limit is one more than the highest descriptor allowed. If the clients got 10 to 13 it
    // becomes 14, and 13 is the last number that can be in use.
    tight.rlim_cur = rlim_t(*std::max_element(clients.begin(), clients.end()) + 1);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<int> fillers;
    // Each dup takes the lowest free number, so this fills the gaps below the limit until none is
    // left and dup fails.
    for (int fd = ::dup(0); fd >= 0; fd = ::dup(0))
        fillers.push_back(fd);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The clients need no new descriptor here. The kernel completes the connections in the listen
    // queue, so they wait there while the server's accept keeps failing.
    for (const int fd : clients)
        ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    std::this_thread::sleep_for(500ms);
    // About five failures are expected in 500 ms with a pause of 100 ms. The limit of 20 below
    // leaves room for uneven timing, yet a loop without a pause would far exceed it.
    const quint64 failures = server->statistics().acceptFailures;
    for (const int fd : clients)
        ::close(fd);
    for (const int fd : fillers)
        ::close(fd);
    // Restored before the last request, which needs new descriptors on both sides. Its 200 shows
    // that the server accepts again after the shortage.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    EXPECT_GE(failures, 1u);
    EXPECT_LE(failures, 20u) << "accept was retried without a pause";
    EXPECT_EQ(RawClient::post(port, {}).status, 200);
}

} // namespace
