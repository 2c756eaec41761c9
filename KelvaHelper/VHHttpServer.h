#pragma once

#include "VHHttpRequestParser.h"

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <thread>

class VHHttpRequestHandler;

// The loopback HTTP endpoint for browser extensions: one request per connection,
// one JSON object in, one JSON object out, then the connection is closed.
//
// Only the user's own programs reach it: a connection whose socket belongs to
// another user of the computer (or whose owner cannot be told) is closed before
// a byte of it is read. When another user holds the port, the server says who,
// keeps retrying, and does not count as running.
//
// One I/O thread binds, accepts and reads every connection without blocking, so
// a slow or silent client costs a descriptor and nothing else; it enforces the
// parser's limits, a short deadline for the request's head and a read deadline.
// At the connection cap the oldest connection that has not sent its request
// yet makes room for the newest, so idle connections cannot lock out a browser. Complete requests go to a bounded handler
// pool of the server's own, where a handler may block (long polls, the user's
// choice); its answer is written back by the I/O thread. A client that goes away
// while its request is handled cancels that request.
//
// start() and stop() may be called from any thread; after stop() no listening
// socket is left, and start() binds a fresh one.
class VHHttpServer final
{
    Q_DISABLE_COPY_MOVE(VHHttpServer)

public:
    static constexpr quint16 DefaultPort = 19992;

    struct Options
    {
        quint16 port = DefaultPort; // 0: any free port (tests)
        int maxConnections = 512;
        int maxHandlerThreads = 128;
        int maxPendingRequests = 256; // queued or running in the handler pool
        std::chrono::milliseconds headerTimeout{2000}; // request line and headers
        std::chrono::milliseconds readTimeout{10000};   // the whole request
        std::chrono::milliseconds writeTimeout{10000};
        std::chrono::milliseconds lingerTimeout{2000};
        std::chrono::milliseconds bindRetryInterval{10000};
        std::chrono::milliseconds acceptBackoff{100};
        VHHttpRequestParser::Limits limits;
        // Called on the server's thread when another user is found holding the
        // port (with that user's id) and again with nothing once it is ours.
        std::function<void(std::optional<uid_t> otherUser)> portHolderChanged;
    };

    struct Statistics
    {
        quint64 accepted = 0;
        quint64 refusedOverCapacity = 0;
        quint64 acceptFailures = 0;
        quint64 refusedOtherUser = 0;  // closed unread: not our user's socket
        quint64 closedForNewer = 0;    // idle, closed to make room at the cap
    };

    // The port named by KELVA_HELPER_PORT, else the default.
    static quint16 portFromEnvironment();

    // The full answer for a status and a body, as written to the client.
    static QByteArray responseBytes(int status, const QByteArray &body);

    VHHttpServer(VHHttpRequestHandler *handler, Options options);
    explicit VHHttpServer(VHHttpRequestHandler *handler);
    ~VHHttpServer(); // stops and waits for running handlers

    bool start(); // binds on its I/O thread, retrying while the port is taken
    void stop();
    bool isRunning() const;

    // Waits until the socket is bound and listening; the port it listens on, or 0.
    quint16 waitForListening(std::chrono::milliseconds timeout) const;
    quint16 port() const { return m_port.load(); }
    // The user found holding the port while it could not be bound, if any.
    std::optional<uid_t> otherUserHoldingPort() const;

    Statistics statistics() const;

private:
    struct Run;
    class IoLoop;

    VHHttpRequestHandler *m_handler;
    Options m_options;
    QThreadPool m_pool;
    std::atomic<int> m_pending{0};

    std::mutex m_runMutex;
    std::shared_ptr<Run> m_run;
    std::thread m_thread;

    std::atomic<quint16> m_port{0};
    mutable std::mutex m_listenMutex;
    mutable std::condition_variable m_listenChanged;

    std::atomic<quint64> m_accepted{0};
    std::atomic<quint64> m_refusedOverCapacity{0};
    std::atomic<quint64> m_acceptFailures{0};
    std::atomic<quint64> m_refusedOtherUser{0};
    std::atomic<quint64> m_closedForNewer{0};
    std::atomic<qint64> m_otherUserHoldingPort{-1};
};
