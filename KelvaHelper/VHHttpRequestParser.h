#pragma once

#include <QByteArray>
#include <QtGlobal>

// Reads one HTTP/1.1 request of the browser-extension endpoint from bytes that
// arrive in pieces of any size. It is strict on purpose: the header is at most
// `maxHeaderBytes`, the body at most `maxBodyBytes` and framed only by one
// "content-length" of plain digits (no chunked bodies), and a request whose
// Host is not this endpoint, or whose Origin is a web page, is refused. That
// keeps a hostile client or a web page from using the endpoint or tying up the
// helper. Bytes after the stated body length are ignored.
struct VHHttpRequestLimits
{
    qsizetype maxHeaderBytes = 16 * 1024;
    qsizetype maxBodyBytes = 1024 * 1024;
};

class VHHttpRequestParser
{
public:
    using Limits = VHHttpRequestLimits;

    enum class State {
        NeedMore, // keep reading
        Complete, // body() holds exactly "content-length" bytes
        Refused,  // answer with refusalStatus() and close
        Dropped,  // close without an answer (no or zero "content-length")
    };

    // `port` is the one the endpoint listens on: the Host header must name it.
    explicit VHHttpRequestParser(quint16 port, Limits limits = Limits());

    State feed(const char *data, qsizetype size);
    State feed(const QByteArray &bytes) { return feed(bytes.constData(), bytes.size()); }

    State state() const { return m_state; }
    int refusalStatus() const { return m_refusalStatus; }
    bool isHeaderComplete() const { return m_headerComplete; }
    // The client sent "Expect: 100-continue" and waits for the interim answer.
    bool expectsContinue() const { return m_expectContinue; }
    qint64 contentLength() const { return m_contentLength; }
    const QByteArray &body() const { return m_body; }

private:
    State refuse(int status);
    State parseHeader(const QByteArray &header);
    State checkOrigin(const QByteArray &origin);

    quint16 m_port;
    Limits m_limits;
    State m_state = State::NeedMore;
    int m_refusalStatus = 0;
    bool m_headerComplete = false;
    bool m_expectContinue = false;
    qint64 m_contentLength = 0;
    qsizetype m_scanFrom = 0;
    qsizetype m_skippedBytes = 0;
    QByteArray m_header;
    QByteArray m_body;
};
