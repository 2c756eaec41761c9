#include "VHPreviewCache.h"

#include "QVHpple.h"
#include "VHAtomicFile.h"
#include "VHStoreLog.h"
#include "VHUtils.h"
#include "XPathQuery.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace {

// Smaller icons are treated as missing.
constexpr int minimumIconSide = 5;

// Icons are stored uncompressed: larger ones are scaled down to this side, in
// at most 8 bits a channel, so that every stored file stays below maxStoredBytes
// and reads back at the next start.
constexpr int maxStoredSide = 1024;
// A stored file larger than this is not ours.
constexpr qint64 maxStoredBytes = 8 * 1024 * 1024;

bool isWebScheme(const QString &scheme)
{
    return scheme == u"http" || scheme == u"https";
}

bool hostIsWithin(const QString &host, const QString &domain)
{
    if (domain.isEmpty())
        return false;
    const QString h = host.toLower();
    const QString d = domain.toLower();
    return h == d || h.endsWith(u'.' + d);
}

// Network failures count as "no answer"; an answer with an error status still
// carries a body (an error page), which the caller gets.
bool isAnswer(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return error == QNetworkReply::NoError || (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

QUrl touchIconURL(const QString &scheme, const QUrl &site, const QString &path)
{
    QUrl url;
    url.setScheme(scheme);
    url.setHost(site.host());
    url.setPort(site.port());
    url.setPath(path);
    return url;
}

} // namespace

VHPreviewCache &VHPreviewCache::sharedInstance()
{
    // Never destroyed: requests may still run on its threads while the program exits.
    static VHPreviewCache *instance = new VHPreviewCache(Options());
    return *instance;
}

QList<VHPreviewCache::SocialIcon> VHPreviewCache::defaultSocialIcons()
{
    // Its pages name no usable icon of their own.
    return {{QStringLiteral("facebook.com"), QUrl(QStringLiteral("https://www.facebook.com/images/fb_icon_325x325.png"))}};
}

QString VHPreviewCache::defaultCacheFolder()
{
    const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (caches.isEmpty())
        return {};
    return caches + QStringLiteral("/com.varnhollow.") + QCoreApplication::applicationName()
           + QStringLiteral("/Thumbnails");
}

VHPreviewCache::VHPreviewCache(const Options &options) : m_options(options)
{
    XPathQueryInitialize();
    m_pool.setMaxThreadCount(qMax(1, options.threads));
    const QString folder = options.cacheFolder.isEmpty() ? defaultCacheFolder() : options.cacheFolder;
    if (!folder.isEmpty() && QDir().mkpath(folder) && QFileInfo(folder).isDir())
        m_folder = QDir::cleanPath(folder);
    else
        qCWarning(vhStoreLog).noquote() << "VHPreviewCache: no cache folder at" << folder;
}

VHPreviewCache::~VHPreviewCache()
{
    m_pool.clear();
    m_pool.waitForDone();
}

std::optional<QImage> VHPreviewCache::lookupLocked(const QString &uid)
{
    const auto found = m_cache.constFind(uid);
    if (found != m_cache.constEnd())
        return found.value().value_or(QImage());
    if (m_folder.isEmpty())
        return std::nullopt;
    QFile file(m_folder + u'/' + uid);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.size() <= maxStoredBytes ? file.readAll() : QByteArray();
    QImage image = decodeImage(bytes);
    m_cache.insert(uid, image.isNull() ? std::optional<QImage>() : std::optional<QImage>(image));
    return image;
}

void VHPreviewCache::storeLocked(const QString &uid, const QImage &image)
{
    m_cache.insert(uid, image.isNull() ? std::optional<QImage>() : std::optional<QImage>(image));
    if (m_folder.isEmpty())
        return;
    QByteArray bytes;
    if (!image.isNull()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        const bool tiff = QImageWriter::supportedImageFormats().contains("tiff");
        QImageWriter writer(&buffer, tiff ? QByteArrayLiteral("tiff") : QByteArrayLiteral("png"));
        if (!writer.write(image))
            bytes.clear();
    }
    QString failure;
    if (!VHAtomicFile::write(m_folder + u'/' + uid, bytes, &failure))
        qCWarning(vhStoreLog).noquote() << "thumbnailForUID:" << failure;
}

QImage VHPreviewCache::thumbnailForUID(const QString &uid, const QString &address)
{
    quint64 generation = 0;
    {
        QMutexLocker locker(&m_mutex);
        generation = generationLocked(uid);
    }
    return thumbnail(uid, address, generation);
}

QImage VHPreviewCache::thumbnail(const QString &uid, const QString &address, quint64 generation)
{
    if (!VHUtils::isCanonicalUUID(uid))
        return {};
    {
        QMutexLocker locker(&m_mutex);
        if (const std::optional<QImage> known = lookupLocked(uid))
            return *known;
        // Forgotten since it was asked for: whoever forgot it asks again, for
        // the address that holds now.
        if (generation != generationLocked(uid))
            return {};
    }
    if (address.isNull())
        return {};

    // A bare host (or host and port) is a web address; any other scheme is not.
    static const QRegularExpression hostAndPort(QStringLiteral("^[^:/?#]+:\\d+([/?#]|$)"));
    QUrl site(address);
    if (site.scheme().isEmpty() || hostAndPort.match(address).hasMatch())
        site = QUrl(QStringLiteral("http://") + address);
    if (!isWebScheme(site.scheme().toLower()) || site.host().isEmpty())
        return {};

    QImage image = fetchIcon(site);
    if (!image.isNull() && (image.width() < minimumIconSide || image.height() < minimumIconSide))
        image = QImage();
    if (image.width() > maxStoredSide || image.height() > maxStoredSide)
        image = image.scaled(maxStoredSide, maxStoredSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (image.depth() > 32)
        image = image.convertToFormat(QImage::Format_ARGB32);

    QMutexLocker locker(&m_mutex);
    // A fetch that was under way when the icon was forgotten does not put it back.
    if (generation == generationLocked(uid))
        storeLocked(uid, image);
    return image;
}

QImage VHPreviewCache::fetchIcon(const QUrl &site) const
{
    const QString scheme = site.scheme().toLower();
    const auto tryPath = [&](const QString &path, bool *answered) {
        QImage image = downloadImage(touchIconURL(scheme, site, path), answered);
        if (!*answered && scheme == u"https")
            image = downloadImage(touchIconURL(QStringLiteral("http"), site, path), answered);
        return image;
    };

    bool answered = false;
    QImage image = tryPath(QStringLiteral("/apple-touch-icon.png"), &answered);
    // An answer that is no image (an error page) ends the search for touch icons.
    if (!answered)
        image = tryPath(QStringLiteral("/apple-touch-icon-precomposed.png"), &answered);
    if (image.isNull()) {
        const QUrl named = getTouchURLfromURL(site);
        if (named.isValid() && !named.isEmpty())
            image = downloadImage(named, &answered);
    }
    return image;
}

QImage VHPreviewCache::downloadImage(const QUrl &url, bool *answered) const
{
    const std::optional<QByteArray> bytes = downloadDataFromURL(url, m_options.maxImageBytes);
    *answered = bytes.has_value();
    return bytes ? decodeImage(*bytes) : QImage();
}

QImage VHPreviewCache::decodeImage(const QByteArray &bytes) const
{
    if (bytes.isEmpty())
        return {};
    // Raster formats only: vector images are no icons here and cost too much to render.
    static const QList<QByteArray> formats = {"png", "jpeg", "jpg", "gif", "ico", "bmp", "webp", "tiff"};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!formats.contains(reader.format().toLower()))
        return {};
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > m_options.maxImageSide || size.height() > m_options.maxImageSide))
        return {};
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

std::optional<QByteArray> VHPreviewCache::downloadDataFromURL(const QUrl &url, qint64 maxBytes, QUrl *finalURL) const
{
    if (!url.isValid() || !isWebScheme(url.scheme().toLower()) || url.host().isEmpty())
        return std::nullopt;

    // Redirects are followed here, one request each, not by the network layer:
    // refusing one there means aborting a reply in the middle of its redirect,
    // which leaves the connection's objects behind.
    QNetworkAccessManager manager;
    QEventLoop loop;
    // A deadline for the whole request, redirects included: a server that sends
    // a byte now and then would keep a transfer time-out from ever firing.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(m_options.requestTimeoutMs);

    QUrl current = url;
    for (int redirects = 0;; ++redirects) {
        QNetworkRequest request(current);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        QByteArray body;
        bool refused = false;
        const auto refuse = [&] {
            refused = true;
            loop.quit();
        };
        const std::unique_ptr<QNetworkReply> reply(manager.get(request));
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > maxBytes)
                refuse();
        });
        QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
            body += reply->read(maxBytes + 1 - body.size());
            if (body.size() > maxBytes)
                refuse();
        });
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished() && deadline.isActive())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (refused || !reply->isFinished()) {
            reply->abort();
            return std::nullopt;
        }
        if (reply->isReadable())
            body += reply->read(maxBytes + 1 - body.size());

        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
        if (status.isValid() && status.toInt() >= 300 && status.toInt() < 400 && target.isValid()) {
            const QUrl next = reply->url().resolved(target.toUrl());
            if (redirects >= m_options.maxRedirects || !isWebScheme(next.scheme().toLower()) || next.host().isEmpty())
                return std::nullopt;
            current = next;
            continue;
        }
        // Only final answers count: an interim status or a redirect without a
        // target is no answer.
        const bool ok = body.size() <= maxBytes && isAnswer(reply->error()) && status.isValid()
                        && status.toInt() >= 200 && (status.toInt() < 300 || status.toInt() >= 400);
        if (finalURL)
            *finalURL = reply->url();
        if (!ok)
            return std::nullopt;
        return body;
    }
}

QUrl VHPreviewCache::getTouchURLfromURL(const QUrl &url) const
{
    QUrl result;
    QUrl page = url;
    const std::optional<QByteArray> body = downloadDataFromURL(url, m_options.maxPageBytes, &page);
    if (body) {
        const QVHpple document(*body);
        QString href;
        const QList<QVHppleElement> links = document.searchWithXPathQuery(QStringLiteral("//link"));
        for (const QVHppleElement &link : links) {
            const QString rel = link.objectForKey(QStringLiteral("rel"));
            if (rel == u"apple-touch-icon" || rel == u"apple-touch-icon-precomposed" || rel == u"image_src") {
                href = link.objectForKey(QStringLiteral("href"));
                break;
            }
        }
        if (!href.isEmpty()) {
            // Resolved as a browser would: against the page's own address (after
            // redirects) or its base element, so "/icon.png", "icon.png",
            // "../icon.png" and "//cdn.example/icon.png" all name the right file.
            QUrl base = page;
            const QList<QVHppleElement> bases = document.searchWithXPathQuery(QStringLiteral("//base[@href]"));
            if (!bases.isEmpty()) {
                const QUrl declared = page.resolved(QUrl(bases.first().objectForKey(QStringLiteral("href"))));
                if (isWebScheme(declared.scheme().toLower()))
                    base = declared;
            }
            const QUrl icon = base.resolved(QUrl(href));
            if (isWebScheme(icon.scheme().toLower()) && !icon.host().isEmpty())
                result = icon;
        }
    }
    for (const SocialIcon &social : m_options.socialIcons) {
        if (hostIsWithin(url.host(), social.hostDomain))
            return social.iconURL;
    }
    return result;
}

void VHPreviewCache::requestThumbnail(const QString &uid, const QString &address, QObject *context,
                                      std::function<void(const QImage &)> done)
{
    QPointer<QObject> receiver(context);
    quint64 generation = 0;
    {
        QMutexLocker locker(&m_mutex);
        generation = generationLocked(uid);
    }
    m_pool.start([this, uid, address, generation, receiver, done = std::move(done)] {
        const QImage image = thumbnail(uid, address, generation);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver, done, image] {
                if (receiver)
                    done(image);
            },
            Qt::QueuedConnection);
    });
}

void VHPreviewCache::removeThumbnailForUID(const QString &uid)
{
    if (!VHUtils::isCanonicalUUID(uid))
        return;
    QMutexLocker locker(&m_mutex);
    m_cache.remove(uid);
    ++m_generations[uid];
    if (!m_folder.isEmpty()) {
        const QByteArray path = QFile::encodeName(m_folder + u'/' + uid);
        if (std::remove(path.constData()) != 0 && errno != ENOENT)
            qCWarning(vhStoreLog).noquote() << "removeThumbnailForUID:" << uid << errno;
    }
}
