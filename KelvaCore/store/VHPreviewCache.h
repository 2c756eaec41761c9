#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <optional>

// The website-icon cache: finds, downloads, keeps and hands out the icon of the
// site a web login points to, keyed by the item's uuid.
//
// Icons are looked for at the site's touch-icon paths first, then in the link
// elements of the page at the item's address. A site without a usable icon is
// remembered as such (an empty file), so it costs network requests only once.
// Each program has its own cache folder; files are read lazily, one uuid at a
// time, when first asked for.
//
// Only http and https are fetched (redirects included); pages and images are
// capped in size, redirects in number and every request in time. The uuid names
// a file, so anything but the canonical form is refused.
//
// thumbnailForUID() blocks for network requests and must not run on the GUI
// thread with an address; requestThumbnail() runs it on the cache's own thread
// pool and hands the image back on the GUI thread.
class VHPreviewCache final
{
public:
    struct SocialIcon
    {
        QString hostDomain; // a page on this domain or below it ...
        QUrl iconURL;       // ... gets this icon, whatever its links say
    };

    struct Options
    {
        QString cacheFolder; // empty = the user's cache folder for this program + "/Thumbnails"
        int requestTimeoutMs = 30000;     // the whole of one request, redirects included
        qint64 maxPageBytes = 2 * 1024 * 1024;
        qint64 maxImageBytes = 512 * 1024;
        int maxRedirects = 5;
        int maxImageSide = 4096;          // larger images are refused before decoding
        int threads = 4;
        QList<SocialIcon> socialIcons = defaultSocialIcons();
    };

    static VHPreviewCache &sharedInstance();
    explicit VHPreviewCache(const Options &options);
    ~VHPreviewCache();
    Q_DISABLE_COPY_MOVE(VHPreviewCache)

    static QList<SocialIcon> defaultSocialIcons();
    static QString defaultCacheFolder();

    // The icon for `uid`, or a null image. With a null `address` nothing is
    // fetched or stored: only what is known (in memory or on disk) is answered.
    QImage thumbnailForUID(const QString &uid, const QString &address);

    // Runs thumbnailForUID() on the cache's own threads and calls `done` on the
    // GUI thread while `context` still exists.
    void requestThumbnail(const QString &uid, const QString &address, QObject *context,
                          std::function<void(const QImage &)> done);

    // Forgets the icon of `uid` in memory and on disk; the next request fetches again.
    void removeThumbnailForUID(const QString &uid);

    // The body of the answer (error pages included), or nothing when the request
    // failed: no connection, time-out, a scheme other than http/https, too many
    // redirects or a body over `maxBytes`. `finalURL` gets the address after redirects.
    std::optional<QByteArray> downloadDataFromURL(const QUrl &url, qint64 maxBytes, QUrl *finalURL = nullptr) const;

    // The icon address the page at `url` names in its link elements, resolved
    // against the page's address; empty when none.
    QUrl getTouchURLfromURL(const QUrl &url) const;

    // Empty when the folder could not be set up: the cache then works in memory.
    QString cacheFolderURL() const { return m_folder; }

    // Waits for the work queued by requestThumbnail() (tests, shutdown).
    void waitForRequests() { m_pool.waitForDone(); }

private:
    QImage thumbnail(const QString &uid, const QString &address, quint64 generation);
    quint64 generationLocked(const QString &uid) const { return m_generations.value(uid); }
    std::optional<QImage> lookupLocked(const QString &uid);
    void storeLocked(const QString &uid, const QImage &image);
    QImage fetchIcon(const QUrl &site) const;
    QImage downloadImage(const QUrl &url, bool *answered) const;
    QImage decodeImage(const QByteArray &bytes) const;

    Options m_options;
    QString m_folder;
    QMutex m_mutex;
    QHash<QString, std::optional<QImage>> m_cache; // nullopt = the site has no usable icon
    // Counts the times each uuid's icon was forgotten: an icon asked for before
    // that is neither fetched nor kept (it may be the old address's).
    QHash<QString, quint64> m_generations;
    QThreadPool m_pool;
};
