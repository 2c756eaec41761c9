/*
 * Stands in for what surrounds the helper's request handling, and talks HTTP to a local port over
 * plain sockets. FakeLoginSource, FakeViews and FakeHotKey each keep their state under a mutex, so
 * a test can set and inspect it while other threads call them. RawClient works below any HTTP
 * library, so a test decides which bytes go out and in which pieces: exchange connects, sends,
 * reads until the peer closes or time runs out, and closes the socket.
 */
#include "HelperFakes.h"

#include "VHHostMatcher.h"

#include <QJsonDocument>

#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

VHHelperLockState FakeLoginSource::lockState() const
{
    std::lock_guard locker(m_mutex);
    return m_lockState;
}

void FakeLoginSource::forEachFolderChild(const std::function<void(const VHItemPtr &)> &visit) const
{
    // Held while the visitor runs, so changes from other threads wait for the walk to end; a
    // visitor should not call back into this source.
    std::lock_guard locker(m_mutex);
    // Counts calls, not items: a walk over no folders counts as well.
    ++m_walks;
    for (const VHItemPtr &folder : m_folders) {
        for (const VHItemPtr &child : folder->childItems())
            visit(child);
    }
}

VHItemPtr FakeLoginSource::itemByUuid(const QString &uuid) const
{
    std::lock_guard locker(m_mutex);
    for (const VHItemPtr &folder : m_folders) {
        // Folders can be found by uuid too, although forEachFolderChild never visits them. Only
        // direct children are searched, not items nested deeper.
        if (folder->uuid() == uuid)
            return folder;
        for (const VHItemPtr &child : folder->childItems()) {
            if (child->uuid() == uuid)
                return child;
        }
    }
    return nullptr;
}

QStringList FakeLoginSource::neverSaveHosts() const
{
    std::lock_guard locker(m_mutex);
    return m_neverSave;
}

void FakeLoginSource::setLockState(VHHelperLockState state)
{
    std::lock_guard locker(m_mutex);
    m_lockState = state;
}

VHItemPtr FakeLoginSource::addFolder(const QString &title)
{
    VHItemPtr folder = VHItem::itemWithTitle(title, 1);
    std::lock_guard locker(m_mutex);
    m_folders.append(folder);
    return folder;
}

void FakeLoginSource::addChild(const VHItemPtr &folder, const VHItemPtr &item)
{
    std::lock_guard locker(m_mutex);
    // Both directions of the link are set: the item knows its parent, and walks find it through
    // the folder's children. The folder itself is found only if addFolder made it.
    item->setParentItem(folder);
    folder->childItems().append(item);
}

VHItemPtr FakeLoginSource::addLogin(const QString &url, const QString &username, const QString &password,
                                    qint64 dateTrashed)
{
    VHItemPtr folder;
    {
        // Held just for this look, because addFolder and addChild take the lock themselves.
        std::lock_guard locker(m_mutex);
        if (!m_folders.isEmpty())
            folder = m_folders.first();
    }
    if (!folder)
        folder = addFolder();
    VHItemPtr login = makeWebLogin(url, username, password, dateTrashed);
    addChild(folder, login);
    return login;
}

void FakeLoginSource::addNeverSaveHost(const QString &host)
{
    std::lock_guard locker(m_mutex);
    m_neverSave.append(host);
}

std::shared_ptr<const VHLoginIndex> FakeLoginSource::currentLoginIndex() const
{
    {
        std::lock_guard locker(m_mutex);
        if (!m_keepsIndex)
            return nullptr;
    }
    // Called with the lock released, since any walk over this source needs it.
    return loginIndex();
}

void FakeLoginSource::setKeepsIndex(bool keeps)
{
    std::lock_guard locker(m_mutex);
    m_keepsIndex = keeps;
}

int FakeLoginSource::walks() const
{
    std::lock_guard locker(m_mutex);
    return m_walks;
}

VHItemPtr makeWebLogin(const QString &url, const QString &username, const QString &password, qint64 dateTrashed)
{
    VHItemPtr login = VHItem::itemWithTitle(url, VHHostMatcher::WebLoginType);
    login->setField(QStringLiteral("url"), url);
    login->setField(QStringLiteral("username"), username);
    login->setField(QStringLiteral("password"), password);
    login->setDateTrashed(dateTrashed);
    return login;
}

// Records the interaction, wakes waitForOpen, then runs the behaviour the test has set, on the
// caller's thread.
void FakeViews::open(const std::shared_ptr<VHInteraction> &interaction)
{
    Behaviour behaviour;
    {
        std::lock_guard locker(m_mutex);
        // Interactions still running when this one opens (a second window at once).
        int shown = 1;
        // The new one counts as 1 and each unfinished earlier one adds 1: with one finished and
        // one running before it, shown is 2.
        for (const auto &earlier : m_all)
            shown += earlier->isFinished() ? 0 : 1;
        m_maxShown = std::max(m_maxShown, shown);
        m_all.append(interaction);
        m_last = interaction;
        m_modes.append(interaction->mode());
        // Copied so that it can run after the lock is released: a behaviour may ask this object
        // for its counts or set off close(), which both take the lock.
        behaviour = m_behaviour;
    }
    // Comes before the behaviour runs, so a test woken here may see an interaction the behaviour
    // has not handled yet.
    m_opened.notify_all();
    if (behaviour)
        behaviour(interaction);
}

void FakeViews::close(const std::shared_ptr<VHInteraction> &)
{
    std::lock_guard locker(m_mutex);
    ++m_closes;
}

void FakeViews::setBehaviour(Behaviour behaviour)
{
    std::lock_guard locker(m_mutex);
    // Applies to later opens; one already past its copy keeps the old behaviour.
    m_behaviour = std::move(behaviour);
}

std::shared_ptr<VHInteraction> FakeViews::waitForOpen(std::chrono::milliseconds timeout)
{
    std::unique_lock locker(m_mutex);
    // Checking m_last also covers an open that came before this call, and wake-ups without one.
    m_opened.wait_for(locker, timeout, [this] { return m_last != nullptr; });
    auto last = m_last;
    // Each open is handed out once, so the next call waits for a new one. Of two opens before a
    // call only the later is returned; a timeout gives null.
    m_last.reset();
    return last;
}

QList<VHHelperWindowMode> FakeViews::openedModes() const
{
    std::lock_guard locker(m_mutex);
    return m_modes;
}

int FakeViews::openCount() const
{
    std::lock_guard locker(m_mutex);
    return int(m_modes.size());
}

int FakeViews::closeCount() const
{
    std::lock_guard locker(m_mutex);
    return m_closes;
}

int FakeViews::maxShownAtOnce() const
{
    std::lock_guard locker(m_mutex);
    return m_maxShown;
}

QString FakeHotKey::frontmostApplication() const
{
    std::lock_guard locker(m_mutex);
    return m_frontmost;
}

void FakeHotKey::grab()
{
    std::lock_guard locker(m_mutex);
    m_grabbed = true;
}

void FakeHotKey::release()
{
    std::lock_guard locker(m_mutex);
    // A flag, not a count: one release undoes any number of grabs.
    m_grabbed = false;
}

void FakeHotKey::setFrontmost(const QString &application)
{
    std::lock_guard locker(m_mutex);
    m_frontmost = application;
}

bool FakeHotKey::isGrabbed() const
{
    std::lock_guard locker(m_mutex);
    return m_grabbed;
}

QJsonObject HttpReply::json() const
{
    // A body that is not a JSON object gives an empty object.
    return QJsonDocument::fromJson(body).object();
}

bool pollUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the deadline, so it runs at least once even with a zero
    // timeout. The sleep serves no events: what the condition waits for has to happen on another
    // thread.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

namespace RawClient {

// Answers a connected descriptor that the caller has to close, or -1.
int connectTo(quint16 port)
{
    // SOCK_CLOEXEC keeps the socket out of processes the test starts, where a copy would hold the
    // connection open after close.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Without TCP_NODELAY the system may hold back small writes and join them, and the pieces
    // exchange sends would not go out one by one.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

bool sendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // send may take fewer bytes than offered, so the loop goes on from there. MSG_NOSIGNAL
        // turns a write to a closed connection into an error instead of a SIGPIPE that would end
        // the test.
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Does not use Content-Length to find the end: a server that keeps the connection open costs the
// full timeout, and what came until then is still parsed.
HttpReply readReply(int fd, std::chrono::milliseconds timeout)
{
    QByteArray raw;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[16384];
    for (;;) {
        // Worked out anew each round, so a peer sending a little at a time cannot stretch the
        // timeout.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline
                                                                                - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd entry {fd, POLLIN, 0};
        // 0 is a timeout and a negative value an error; both end the reading.
        if (::poll(&entry, 1, int(left.count())) <= 0)
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        raw.append(buffer, n);
    }
    HttpReply reply;
    // An interim "100 Continue" may precede the answer.
    while (raw.startsWith("HTTP/1.1 100")) {
        const qsizetype end = raw.indexOf("\r\n\r\n");
        // Skips the interim reply with its blank line. If that reply is cut off, raw becomes
        // empty, which ends the loop and leaves the reply unanswered.
        raw = end < 0 ? QByteArray() : raw.mid(end + 4);
    }
    const qsizetype headerEnd = raw.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return reply;
    const QList<QByteArray> lines = raw.left(headerEnd).split('\n');
    reply.answered = true;
    reply.statusLine = lines.first().trimmed();
    // "HTTP/1.1 503 Service Unavailable" gives 503; a status line without a second word gives 0.
    reply.status = reply.statusLine.split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines without a name before the colon are skipped. Names are stored in lower case, so
        // look up "content-type", not "Content-Type".
        if (colon > 0)
            reply.headers.insert(lines[i].left(colon).toLower(), lines[i].mid(colon + 1).trimmed());
    }
    reply.body = raw.mid(headerEnd + 4);
    return reply;
}

HttpReply exchange(quint16 port, const QByteArray &request, int chunkSize)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return {};
    if (chunkSize <= 0) {
        sendAll(fd, request);
    } else {
        // Ten bytes with a chunkSize of 4 go out as 4, 4 and 2.
        for (qsizetype i = 0; i < request.size(); i += chunkSize) {
            if (!sendAll(fd, request.mid(i, chunkSize)))
                break;
        }
    }
    // Read even after a failed send, since the server may have answered before taking the whole
    // request.
    HttpReply reply = readReply(fd);
    ::close(fd);
    return reply;
}

QByteArray request(quint16 port, const QByteArray &body, const QByteArray &extraHeaders)
{
    // Each line in extraHeaders has to end with its own CRLF, because the CRLF after it is the
    // blank line that starts the body. Content-Length is the body's size in bytes.
    return "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n"
        + extraHeaders + "\r\n" + body;
}

QByteArray jsonRequest(quint16 port, const QJsonObject &object)
{
    return request(port, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

HttpReply post(quint16 port, const QJsonObject &object)
{
    return exchange(port, jsonRequest(port, object));
}

} // namespace RawClient
