/*
 * Answers HTTP requests on a loopback port from a thread with its own event loop. The constructor
 * starts the thread and waits for the port number. Each socket then gathers bytes until the
 * request's headers end, gets the answer for the path from responseFor() and writes it out. The
 * test's thread and the server thread share the route table and the request log, both guarded by
 * m_mutex. The destructor ends the loop and joins the thread before deleting it.
 */
#include "HttpTestServer.h"

#include <QBuffer>
#include <QEventLoop>
#include <QHostAddress>
#include <QImage>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <future>

class HttpTestServer::Thread final : public QThread
{
public:
    Thread(HttpTestServer *owner, std::promise<quint16> *port) : m_owner(owner), m_portPromise(port) {}

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                serve(socket);
        });
        // Port 0 lets the system choose, so the number is known only after listen(). The
        // constructor blocks until it arrives here.
        m_portPromise->set_value(server.serverPort());
        exec();
    }

private:
    void serve(QTcpSocket *socket)
    {
        // Shared by the two handlers below, since a request may come in several reads; it is freed
        // when the socket disconnects.
        auto *request = new QByteArray;
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, request] {
            delete request;
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            request->append(socket->readAll());
            if (!request->isEmpty() && !std::isalpha(static_cast<unsigned char>(request->at(0)))) {
                // abort() emits disconnected, which frees the request buffer at once, so the
                // handler must return without touching it again.
                socket->abort();
                return;
            }
            if (!request->contains("\r\n\r\n"))
                return;
            // "GET /a.png HTTP/1.1" splits into three parts and the second is the path, with any
            // query still attached. A line without a space gives an empty path.
            const QList<QByteArray> line = request->left(request->indexOf("\r\n")).split(' ');
            request->clear();
            const QString path = line.size() > 1 ? QString::fromLatin1(line.at(1)) : QString();
            answer(socket, m_owner->responseFor(path));
        });
    }

    void answer(QTcpSocket *socket, const Response &response)
    {
        QByteArray head = "HTTP/1.0 " + QByteArray::number(response.status) + " Answer\r\n";
        head += "Content-Type: " + response.contentType + "\r\n";
        if (response.sendLength)
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        for (const auto &header : response.headers)
            head += header.first + ": " + header.second + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        // disconnectFromHost() closes only after the written bytes have gone out, so the body is
        // not cut off.
        if (response.dripMs <= 0) {
            socket->write(response.body);
            socket->disconnectFromHost();
            return;
        }
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        // The body is copied into the handler because `response` is gone by the time the timer
        // fires. With "abc" and dripMs 10, the bytes leave at about 10, 20 and 30 ms and the close
        // follows at 40.
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body = response.body] {
            if (*sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
        });
        timer->start(response.dripMs);
    }

    HttpTestServer *m_owner;
    std::promise<quint16> *m_portPromise;
};

HttpTestServer::HttpTestServer()
{
    std::promise<quint16> port;
    std::future<quint16> ready = port.get_future();
    m_thread = new Thread(this, &port);
    m_thread->start();
    m_port = ready.get();
}

HttpTestServer::~HttpTestServer()
{
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

QString HttpTestServer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void HttpTestServer::route(const QString &path, const Response &response)
{
    QMutexLocker locker(&m_mutex);
    m_routes.insert(path, response);
}

void HttpTestServer::redirect(const QString &path, const QByteArray &location, int status)
{
    Response response;
    response.status = status;
    response.headers.append({QByteArrayLiteral("Location"), location});
    route(path, response);
}

QStringList HttpTestServer::requests() const
{
    QMutexLocker locker(&m_mutex);
    return m_requests;
}

void HttpTestServer::clearRequests()
{
    QMutexLocker locker(&m_mutex);
    m_requests.clear();
}

HttpTestServer::Response HttpTestServer::responseFor(const QString &path)
{
    QMutexLocker locker(&m_mutex);
    // Logged before the lookup, so paths without a route, answered with 404, show up in requests()
    // too.
    m_requests.append(path);
    const auto found = m_routes.constFind(path);
    if (found != m_routes.constEnd())
        return found.value();
    Response missing;
    missing.status = 404;
    missing.body = QByteArrayLiteral("<html><body>Not found</body></html>");
    return missing;
}

QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
