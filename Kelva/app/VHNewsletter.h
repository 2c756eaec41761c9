#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

// The newsletter sign-up of the set-up assistant: one GET in the background,
// with the address percent-encoded (a "+" stays a "+") and a time-out. Its
// outcome is only logged; nothing waits for it.
class VHNewsletter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHNewsletter)

public:
    explicit VHNewsletter(QObject *parent = nullptr);

    static QUrl defaultEndpoint();
    // The request for `email` at `endpoint` (the address of "newsletter_signup.php").
    static QUrl signupUrl(const QUrl &endpoint, const QString &email);
    // The assistant's address check.
    static bool isValidEmail(const QString &email);

    void subscribe(const QString &email);
    void setEndpoint(const QUrl &endpoint) { m_endpoint = endpoint; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

Q_SIGNALS:
    // For tests and logs: the request ended (`ok` false on error or time-out).
    void finished(bool ok);

private:
    QNetworkAccessManager m_network;
    QUrl m_endpoint;
    int m_timeoutMs = 10000;
};
