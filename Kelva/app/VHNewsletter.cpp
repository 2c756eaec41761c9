/*
 * Builds a sign-up address from an endpoint and an email, and sends it as one asynchronous GET.
 * The reply's end is turned into finished(ok), with failures logged. subscribe() does not check
 * the address itself, so callers use isValidEmail() first.
 */
#include "VHNewsletter.h"

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(vhNewsletterLog, "kelva.newsletter")

VHNewsletter::VHNewsletter(QObject *parent)
    : QObject(parent)
    , m_endpoint(defaultEndpoint())
{
}

QUrl VHNewsletter::defaultEndpoint()
{
    return QUrl(QStringLiteral("https://www.varnhollow.com/newsletter_signup.php"));
}

QUrl VHNewsletter::signupUrl(const QUrl &endpoint, const QString &email)
{
    // Built by hand: QUrlQuery leaves "+" alone, which servers read as a space.
    const QByteArray query = QByteArrayLiteral("verificationString=5820617394&email=")
                             + QUrl::toPercentEncoding(email) + QByteArrayLiteral("&newsletter=KelvaDemo");
    QUrl url = endpoint;
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

bool VHNewsletter::isValidEmail(const QString &email)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z0-9a-z._%+-]+@([A-Za-z0-9-]+\\.)+[A-Za-z]{2,4}")));
    return pattern.match(email).hasMatch();
}

void VHNewsletter::subscribe(const QString &email)
{
    QNetworkRequest request(signupUrl(m_endpoint, email));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // A time-out aborts the reply, which still ends in finished, so it arrives below as an error
    // and gives ok false.
    request.setTransferTimeout(m_timeoutMs);
    QNetworkReply *reply = m_network.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const bool ok = reply->error() == QNetworkReply::NoError;
        if (!ok)
            qCInfo(vhNewsletterLog).noquote() << "sign-up failed:" << reply->errorString();
        Q_EMIT finished(ok);
    });
}
