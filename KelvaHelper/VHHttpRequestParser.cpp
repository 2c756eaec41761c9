/*
 * Reads one HTTP request from pieces of any size and decides whether it may go on to be handled.
 * feed() gathers bytes until the blank line that ends the header, has parseHeader() judge the
 * header as a whole, then collects exactly the announced number of body bytes. NeedMore doubles as
 * "no objection yet" between these steps, while Complete, Refused and Dropped are final. A refusal
 * carries the HTTP status to answer with.
 */
#include "VHHttpRequestParser.h"

#include <QList>

#include <algorithm>

namespace {

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

// An empty text is no token, so an empty method or field name is refused too.
bool isToken(const QByteArray &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// Field values may hold visible characters, spaces, tabs and obs-text, no controls.
bool isFieldValue(const QByteArray &text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7f;
    });
}

// Strips only spaces and tabs, from both ends. A blank value ends with begin equal to end and
// gives an empty result.
QByteArray trimmedSpaces(const QByteArray &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

VHHttpRequestParser::VHHttpRequestParser(quint16 port, Limits limits)
    : m_port(port)
    , m_limits(limits)
{
}

// Ends the parsing for good: feed() ignores further bytes once the state has left NeedMore. The
// buffers are emptied because nothing reads them after this. Returning the state lets callers
// refuse and leave in one statement.
VHHttpRequestParser::State VHHttpRequestParser::refuse(int status)
{
    m_state = State::Refused;
    m_refusalStatus = status;
    m_header.clear();
    m_body.clear();
    return m_state;
}

VHHttpRequestParser::State VHHttpRequestParser::feed(const char *data, qsizetype size)
{
    if (m_state != State::NeedMore || size <= 0)
        return m_state;

    // Counts the bytes of this piece already consumed, so that the body step below continues where
    // the header step stopped.
    qsizetype used = 0;
    if (!m_headerComplete) {
        // Empty lines before the request line are allowed; they count against the header limit.
        while (m_header.isEmpty() && used < size && (data[used] == '\r' || data[used] == '\n')) {
            ++used;
            if (++m_skippedBytes > m_limits.maxHeaderBytes)
                return refuse(431);
        }
        const qsizetype oldSize = m_header.size();
        // Never hold more than the limit plus one read's worth.
        const qsizetype room = m_limits.maxHeaderBytes + 4 - oldSize;
        // With a limit of 100, an 80-byte header and a 50-byte body arriving together, 104 bytes
        // are taken here. 24 of them belong to the body and come back through `rest`; the other 26
        // are still in `data` and are appended at the end.
        const qsizetype take = std::min(size - used, std::max<qsizetype>(room, 0));
        m_header.append(data + used, take);
        used += take;

        qsizetype end = -1;
        // The header ends at a line feed followed by an empty line, written as "\n\n" or "\n\r\n";
        // `end` is the offset just past it.
        for (qsizetype j = m_scanFrom; j + 1 < m_header.size(); ++j) {
            if (m_header[j] != '\n')
                continue;
            if (m_header[j + 1] == '\n') {
                end = j + 2;
                break;
            }
            if (m_header[j + 1] == '\r' && j + 2 < m_header.size() && m_header[j + 2] == '\n') {
                end = j + 3;
                break;
            }
        }
        if (end < 0) {
            if (m_header.size() > m_limits.maxHeaderBytes)
                return refuse(431);
            // The last two bytes may be the start of a terminator cut by the piece boundary, such
            // as "\n\r" with "\n" still to come, so the next scan starts with them. Earlier bytes
            // need no second look, which keeps many tiny pieces from costing a full rescan each.
            m_scanFrom = std::max<qsizetype>(0, m_header.size() - 2);
            return m_state;
        }
        // The few bytes of slack can let a terminator be found beyond the limit, so the length is
        // checked again.
        if (end > m_limits.maxHeaderBytes)
            return refuse(431);

        // What followed the header in this piece is the start of the body.
        const QByteArray rest = m_header.mid(end);
        m_header.truncate(end);
        m_headerComplete = true;
        if (parseHeader(m_header) != State::NeedMore)
            return m_state;
        m_header.clear();
        // Room only for what a request usually carries: a client that announces a
        // large body has to send it before it costs us that much memory.
        m_body.reserve(static_cast<qsizetype>(std::min<qint64>(m_contentLength, 64 * 1024)));
        m_body.append(rest.left(static_cast<qsizetype>(m_contentLength)));
    }
    // Bytes beyond the announced length are ignored, so the body never grows past it.
    const qsizetype want = static_cast<qsizetype>(m_contentLength) - m_body.size();
    if (want > 0 && used < size)
        m_body.append(data + used, std::min(size - used, want));

    if (m_body.size() == m_contentLength)
        m_state = State::Complete;
    return m_state;
}

VHHttpRequestParser::State VHHttpRequestParser::parseHeader(const QByteArray &header)
{
    // `header` is m_header itself, which refuse() clears; the split lines are copies and do not
    // depend on it.
    QList<QByteArray> lines = header.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    // The terminator leaves empty entries at the end: "A\r\n\r\n" splits into "A", "" and "" once
    // the carriage returns are gone. They must go, since the field loop refuses an empty line.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return refuse(400);

    // Exactly one space between the parts: a doubled space gives a fourth, empty part and is
    // refused.
    const QList<QByteArray> requestLine = lines.first().split(' ');
    if (requestLine.size() != 3 || !isToken(requestLine[0]) || requestLine[1].isEmpty()
        || (requestLine[2] != "HTTP/1.1" && requestLine[2] != "HTTP/1.0"))
        return refuse(400);
    for (char c : requestLine[1]) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f)
            return refuse(400);
    }

    int contentLengthCount = 0;
    int hostCount = 0;
    int originCount = 0;
    bool hasTransferEncoding = false;
    bool contentLengthTooLarge = false;
    QByteArray host;
    QByteArray origin;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        // A line that starts with white space continues the previous field (obsolete
        // folding); a client that sends it is not one of ours.
        if (line.isEmpty() || line[0] == ' ' || line[0] == '\t')
            return refuse(400);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return refuse(400);
        const QByteArray name = line.left(colon).toLower();
        const QByteArray rawValue = line.mid(colon + 1);
        // A space before the colon, as in "Host :", makes the name no token.
        if (!isToken(name) || !isFieldValue(rawValue))
            return refuse(400);
        const QByteArray value = trimmedSpaces(rawValue);

        if (name == "content-length") {
            ++contentLengthCount;
            if (value.isEmpty())
                return refuse(400);
            qint64 length = 0;
            for (char c : value) {
                if (c < '0' || c > '9')
                    return refuse(400);
                // Adding digits stops once the limit is passed, so a very long number cannot
                // overflow. With a limit of 1000, "123456" stops at 1234. The remaining digits are
                // still checked, so a malformed number gets 400 rather than 413.
                if (!contentLengthTooLarge) {
                    length = length * 10 + (c - '0');
                    if (length > m_limits.maxBodyBytes)
                        contentLengthTooLarge = true;
                }
            }
            m_contentLength = length;
        } else if (name == "transfer-encoding") {
            hasTransferEncoding = true;
        } else if (name == "host") {
            ++hostCount;
            host = value.toLower();
        } else if (name == "origin") {
            ++originCount;
            origin = value.toLower();
        } else if (name == "expect") {
            m_expectContinue = value.toLower() == "100-continue";
        }
    }

    // Repeated fields are judged by their counts, because the variables hold only the last value
    // seen. A body's length comes from Content-Length alone, so any Transfer-Encoding is refused.
    if (contentLengthCount > 1 || hostCount > 1 || originCount > 1 || hasTransferEncoding)
        return refuse(400);

    // A page that rebinds its own name to 127.0.0.1 still sends its own name as Host.
    const QByteArray port = QByteArray::number(m_port);
    // The port has to be spelt out, and a request without Host fails here as well, its `host`
    // being empty.
    if (host != "127.0.0.1:" + port && host != "localhost:" + port)
        return refuse(403);
    if (originCount == 1 && checkOrigin(origin) != State::NeedMore)
        return m_state;

    // Host and Origin are checked first, so a request from a refused origin gets 403 whether or
    // not it has a body.
    if (contentLengthCount == 0 || (m_contentLength == 0 && !contentLengthTooLarge)) {
        m_state = State::Dropped;
        return m_state;
    }
    if (contentLengthTooLarge)
        return refuse(413);
    return m_state;
}

// Returns the unchanged NeedMore when the origin is acceptable. `origin` is already in lower case,
// so the scheme compares without regard to case.
VHHttpRequestParser::State VHHttpRequestParser::checkOrigin(const QByteArray &origin)
{
    // Browser extensions send their own scheme ("chrome-extension://…",
    // "moz-extension://…", "safari-web-extension://…"). Web pages send http, https,
    // file or "null"; those, and anything that is not an extension, are refused.
    const qsizetype schemeEnd = origin.indexOf("://");
    if (schemeEnd <= 0)
        return refuse(403);
    const QByteArray scheme = origin.left(schemeEnd);
    if (!scheme.endsWith("-extension") || !isToken(scheme))
        return refuse(403);
    return m_state;
}
