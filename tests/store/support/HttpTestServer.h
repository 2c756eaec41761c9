#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

// A small HTTP/1.0 server on 127.0.0.1 (a free port), serving fixed answers from
// its own thread so that code under test may block the test's thread.
// Answers close the connection. A connection that does not start with an ASCII
// letter (a TLS hello, say) is closed at once.
class HttpTestServer final
{
public:
    struct Response
    {
        int status = 200;
        QByteArray contentType = QByteArrayLiteral("text/html");
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool sendLength = true; // false: the body ends when the connection closes
        int dripMs = 0;         // > 0: one byte of the body every dripMs
    };

    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer &) = delete;
    HttpTestServer &operator=(const HttpTestServer &) = delete;

    quint16 port() const { return m_port; }
    QString base() const; // "http://127.0.0.1:PORT"

    void route(const QString &path, const Response &response);
    void redirect(const QString &path, const QByteArray &location, int status = 302);
    // Paths asked for, in order ("/a.png").
    QStringList requests() const;
    void clearRequests();

    // Used by the server thread.
    Response responseFor(const QString &path);

private:
    class Thread;
    Thread *m_thread = nullptr;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    QHash<QString, Response> m_routes;
    QStringList m_requests;
};

// A PNG of the given size.
QByteArray pngBytes(int width, int height);
