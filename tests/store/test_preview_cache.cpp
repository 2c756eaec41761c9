/*
 * Checks how a VHPreviewCache finds an icon for a web address, keeps it in a file under the item's
 * uid and serves it again. The tests set answers on a local HTTP server, ask the cache for an
 * image, and judge by the image's size, the stored file and the paths the server was asked for.
 * The fixture holds one server, one set of options and one cache built on first use, so a test has
 * to change the options before it first calls cache(). A second cache built from the same options
 * stands for the next start of the program and shares only the folder with the first.
 */
#include "support/HttpTestServer.h"
#include "TestEnvironment.h"
#include "VHPreviewCache.h"
#include "VHUtils.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <gtest/gtest.h>

namespace {

using Response = HttpTestServer::Response;

// The size doubles as a label: where two icons could be served, they differ in size, so the
// returned image tells which one was taken.
Response png(int width, int height)
{
    Response response;
    response.contentType = QByteArrayLiteral("image/png");
    response.body = pngBytes(width, height);
    return response;
}

// The head goes in unchanged, so a test decides the exact link and base elements the page scan
// sees.
Response page(const QByteArray &head)
{
    Response response;
    response.body = "<html><head>" + head + "</head><body>page</body></html>";
    return response;
}

class PreviewCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Static, so it counts on through all tests of the run: the first gets thumbs-1, the next
        // thumbs-2, and none finds files another has stored. The folder is only named here, not
        // made.
        static int counter = 0;
        folder = TestEnvironment::root() + QStringLiteral("/thumbs-%1").arg(++counter);
        options.cacheFolder = folder;
    }

    // Built on the first call rather than in SetUp, so that a test can still change the options
    // its cache starts with.
    VHPreviewCache &cache()
    {
        if (!m_cache)
            m_cache = std::make_unique<VHPreviewCache>(options);
        return *m_cache;
    }

    // The file name is the bare uid, without an extension. A file of size 0 records that the site
    // has no icon.
    QString storedFile(const QString &uid) const { return folder + u'/' + uid; }

    HttpTestServer server;
    VHPreviewCache::Options options;
    QString folder;
    // Declared last and so destroyed first, while the server that its requests talk to still
    // exists.
    std::unique_ptr<VHPreviewCache> m_cache;
};

TEST_F(PreviewCache, TouchIconIsFetchedStoredAndThenServedWithoutNetwork)
{
    server.route(QStringLiteral("/apple-touch-icon.png"), png(57, 57));
    const QString uid = VHUtils::generateUUID();
    // The icon is asked for at the root of the site: the path and query of the login address play
    // no part in the request expected below.
    const QImage image = cache().thumbnailForUID(uid, server.base() + QStringLiteral("/login?x=1"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(57, 57));
    EXPECT_GT(QFileInfo(storedFile(uid)).size(), 0);
    EXPECT_EQ(server.requests(), QStringList{QStringLiteral("/apple-touch-icon.png")});

    server.clearRequests();
    EXPECT_FALSE(cache().thumbnailForUID(uid, server.base()).isNull());
    // A new cache (the next start of the program) reads only the file it is asked for.
    VHPreviewCache later(options);
    // With an empty address there is nothing to fetch from, so the image can only come from the
    // stored file.
    EXPECT_EQ(later.thumbnailForUID(uid, QString()).size(), QSize(57, 57));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(PreviewCache, AddressWithoutSchemeIsFetchedOverHttp)
{
    server.route(QStringLiteral("/apple-touch-icon.png"), png(16, 16));
    // Read strictly as a URL, this text has the scheme "localhost" and the port as its path, so
    // the cache has to recognise a bare host and port before it parses.
    const QString bare = QStringLiteral("localhost:%1").arg(server.port());
    EXPECT_FALSE(cache().thumbnailForUID(VHUtils::generateUUID(), bare).isNull());
}

TEST_F(PreviewCache, HttpsThatFailsToConnectIsTriedOverHttpOnTheSameHost)
{
    server.route(QStringLiteral("/apple-touch-icon.png"), png(20, 20));
    // The port is that of the plain HTTP server, so the TLS handshake fails. The second try has to
    // keep the port as well as the host, or it would not reach the server.
    const QString https = QStringLiteral("https://127.0.0.1:%1/").arg(server.port());
    EXPECT_FALSE(cache().thumbnailForUID(VHUtils::generateUUID(), https).isNull());
    EXPECT_EQ(server.requests(), QStringList{QStringLiteral("/apple-touch-icon.png")});
}

TEST_F(PreviewCache, PrecomposedIconIsAskedOnlyWhenThePlainOneGotNoAnswer)
{
    // An error page is an answer: the page scan follows at once.
    server.route(QStringLiteral("/apple-touch-icon-precomposed.png"), png(30, 30));
    // Null although a precomposed icon is there to be had: the plain icon's address was answered,
    // only not with an image, so the precomposed one is not asked for.
    EXPECT_TRUE(cache().thumbnailForUID(VHUtils::generateUUID(), server.base()).isNull());
    EXPECT_EQ(server.requests(), (QStringList{QStringLiteral("/apple-touch-icon.png"), QStringLiteral("/")}));
}

// The page names its icon; hrefs resolve as a browser resolves them.
TEST_F(PreviewCache, PageLinksNameTheIcon)
{
    struct Case
    {
        const char *name;
        QByteArray head;
        const char *pagePath;
        const char *iconPath; // null: no icon expected
    };
    // Put together at run time, because the server's port is part of the link.
    const QByteArray absolute = "<link rel=\"apple-touch-icon\" href=\"" + server.base().toUtf8() + "/abs.png\">";
    const QByteArray protocolRelative =
        "<link rel=\"apple-touch-icon\" href=\"//127.0.0.1:" + QByteArray::number(server.port()) + "/pr.png\">";
    // No case routes the default touch icon, so each lookup goes on to the page. For the parent
    // folder case, the page /a/b/c lies in /a/b/, and ../up.png from there gives /a/up.png.
    const Case cases[] = {
        {"relative to the page's folder", "<link rel=\"image_src\" href=\"img/i.png\">", "/site/login", "/site/img/i.png"},
        {"root-relative", "<link rel=\"apple-touch-icon\" href=\"/root.png\">", "/site/login", "/root.png"},
        {"parent folder", "<link rel=\"apple-touch-icon-precomposed\" href=\"../up.png\">", "/a/b/c", "/a/up.png"},
        {"absolute", absolute, "/p", "/abs.png"},
        {"protocol-relative", protocolRelative, "/p", "/pr.png"},
        {"base element", "<base href=\"/base/\"><link rel=\"apple-touch-icon\" href=\"b.png\">", "/p", "/base/b.png"},
        {"first matching link wins",
         "<link rel=\"icon\" href=\"/no1.png\"><link rel=\"image_src\" href=\"/first.png\">"
         "<link rel=\"apple-touch-icon\" href=\"/second.png\">",
         "/p", "/first.png"},
        {"icon and shortcut icon are not used",
         "<link rel=\"icon\" href=\"/fav.png\"><link rel=\"shortcut icon\" href=\"/fav.png\">", "/p", nullptr},
        {"non-web scheme is not fetched", "<link rel=\"apple-touch-icon\" href=\"file:///etc/passwd\">", "/p", nullptr},
        {"empty href", "<link rel=\"apple-touch-icon\" href=\"\">", "/p", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        server.route(QString::fromUtf8(c.pagePath), page(c.head));
        if (c.iconPath)
            server.route(QString::fromUtf8(c.iconPath), png(40, 40));
        // Served in every case, so that following a plain icon link would succeed and show up in
        // the request list.
        server.route(QStringLiteral("/fav.png"), png(40, 40));
        // A fresh uid for each case, or the answer stored for the case before would be served
        // without a look at the page.
        const QImage image =
            cache().thumbnailForUID(VHUtils::generateUUID(), server.base() + QString::fromUtf8(c.pagePath));
        EXPECT_EQ(image.isNull(), c.iconPath == nullptr);
        if (c.iconPath) {
            EXPECT_EQ(server.requests().last(), QString::fromUtf8(c.iconPath));
        }
        EXPECT_FALSE(server.requests().contains(QStringLiteral("/fav.png")));
    }
}

TEST_F(PreviewCache, SiteWithoutIconIsRememberedUntilRemoved)
{
    const QString uid = VHUtils::generateUUID();
    EXPECT_TRUE(cache().thumbnailForUID(uid, server.base()).isNull());
    ASSERT_TRUE(QFileInfo::exists(storedFile(uid)));
    EXPECT_EQ(QFileInfo(storedFile(uid)).size(), 0);

    // The empty file answers from here on, which spares a site without an icon a new round of
    // requests each time its item is shown.
    server.clearRequests();
    EXPECT_TRUE(cache().thumbnailForUID(uid, server.base()).isNull());
    EXPECT_TRUE(server.requests().isEmpty());

    server.route(QStringLiteral("/apple-touch-icon.png"), png(64, 64));
    // Removing is what makes the cache ask again: the icon routed above is found only once the
    // empty file is gone.
    cache().removeThumbnailForUID(uid);
    EXPECT_FALSE(QFileInfo::exists(storedFile(uid)));
    EXPECT_FALSE(cache().thumbnailForUID(uid, server.base()).isNull());
}

TEST_F(PreviewCache, TinyIconsCountAsMissing)
{
    // One short side is enough to reject an icon: this one is 64 high but only 4 wide.
    server.route(QStringLiteral("/apple-touch-icon.png"), png(4, 64));
    const QString uid = VHUtils::generateUUID();
    EXPECT_TRUE(cache().thumbnailForUID(uid, server.base()).isNull());
    EXPECT_EQ(QFileInfo(storedFile(uid)).size(), 0);
}

// Whatever is stored reads back at the next start: large or deep images are
// kept at a size and depth whose file the cache reads again.
TEST_F(PreviewCache, LargeIconsReadBackAtTheNextStart)
{
    struct Case
    {
        QSize size;
        QImage::Format format;
        QSize kept;
    };
    // The longer side is brought down to 1024 and the shape kept: 2400 by 600 becomes 1024 by 600
    // * 1024 / 2400 = 256. The last case already fits and is there for its 16 bits per channel.
    const Case cases[] = {
        {{1600, 1600}, QImage::Format_ARGB32, {1024, 1024}},
        {{2400, 600}, QImage::Format_ARGB32, {1024, 256}},
        {{1024, 1024}, QImage::Format_RGBA64, {1024, 1024}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size.width());
        QImage source(c.size, c.format);
        source.fill(Qt::blue);
        Response icon;
        icon.contentType = QByteArrayLiteral("image/png");
        QBuffer buffer(&icon.body);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(source.save(&buffer, "PNG"));
        server.route(QStringLiteral("/apple-touch-icon.png"), icon);
        const QString uid = VHUtils::generateUUID();
        EXPECT_EQ(cache().thumbnailForUID(uid, server.base()).size(), c.kept);
        // The first check may be met from the image in hand; this one has only the file to read.
        EXPECT_EQ(VHPreviewCache(options).thumbnailForUID(uid, QString()).size(), c.kept);
    }
}

TEST_F(PreviewCache, RedirectsAreFollowedOnlyToWebSchemesAndOnlySoFar)
{
    server.redirect(QStringLiteral("/apple-touch-icon.png"), "/moved/icon.png");
    server.route(QStringLiteral("/moved/icon.png"), png(32, 32));
    EXPECT_FALSE(cache().thumbnailForUID(VHUtils::generateUUID(), server.base()).isNull());

    // From here on the download is called directly, so that a refused redirect shows as no data,
    // with no page scan after it.
    const QUrl start(server.base() + QStringLiteral("/start"));
    server.redirect(QStringLiteral("/start"), "file:///etc/passwd");
    EXPECT_FALSE(cache().downloadDataFromURL(start, 1024).has_value());
    server.redirect(QStringLiteral("/start"), "ftp://127.0.0.1/x");
    EXPECT_FALSE(cache().downloadDataFromURL(start, 1024).has_value());
    server.redirect(QStringLiteral("/start"), "/start");
    EXPECT_FALSE(cache().downloadDataFromURL(start, 1024).has_value());
    // A loop over two addresses, which comparing a redirect with the address just asked would not
    // notice.
    server.redirect(QStringLiteral("/start"), "/loop");
    server.redirect(QStringLiteral("/loop"), "/start");
    server.clearRequests();
    EXPECT_FALSE(cache().downloadDataFromURL(start, 1024).has_value());
}

TEST_F(PreviewCache, OversizedAnswersAreRefused)
{
    options.maxImageBytes = 1000;
    options.maxPageBytes = 4000;
    Response bigImage = png(600, 600); // far over 1000 bytes
    server.route(QStringLiteral("/apple-touch-icon.png"), bigImage);
    bigImage.sendLength = false;       // no length given: the cap holds while reading
    server.route(QStringLiteral("/big.png"), bigImage);
    Response bigPage = page("<link rel=\"apple-touch-icon\" href=\"/small.png\">");
    // The link stands well inside the first 4000 bytes, yet it must not be used: a page over the
    // limit is dropped whole, not cut off and scanned.
    bigPage.body += QByteArray(8000, ' ');
    bigPage.sendLength = false;
    server.route(QStringLiteral("/"), bigPage);
    server.route(QStringLiteral("/small.png"), png(10, 10));

    EXPECT_TRUE(cache().thumbnailForUID(VHUtils::generateUUID(), server.base()).isNull());
    EXPECT_FALSE(server.requests().contains(QStringLiteral("/small.png")));
    EXPECT_FALSE(cache().downloadDataFromURL(QUrl(server.base() + QStringLiteral("/big.png")), 1000).has_value());
    // The counterpart to the refusal above: same call and same limit, but an image that fits.
    EXPECT_TRUE(cache().downloadDataFromURL(QUrl(server.base() + QStringLiteral("/small.png")), 1000).has_value());
}

TEST_F(PreviewCache, SlowAnswersEndAtTheDeadline)
{
    // The limit covers the whole answer, not the pause between bytes: at one byte every 50 ms
    // about 6 have come after 300 ms. The size limit below is far too high to end the download
    // first.
    options.requestTimeoutMs = 300;
    Response slow = png(32, 32);
    slow.dripMs = 50; // a byte now and then, never idle for long
    server.route(QStringLiteral("/slow.png"), slow);
    EXPECT_FALSE(cache().downloadDataFromURL(QUrl(server.base() + QStringLiteral("/slow.png")), 100000).has_value());
}

TEST_F(PreviewCache, OnlyWebAddressesAndCanonicalUuidsAreUsed)
{
    server.route(QStringLiteral("/apple-touch-icon.png"), png(32, 32));
    const QString uid = VHUtils::generateUUID();
    for (const QString &address : {QStringLiteral("ftp://127.0.0.1/"), QStringLiteral("file:///etc/passwd"),
                                   QStringLiteral("javascript:alert(1)"), QStringLiteral("http://"), QString(),
                                   QStringLiteral("")}) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_TRUE(cache().thumbnailForUID(uid, address).isNull());
    }
    EXPECT_TRUE(server.requests().isEmpty());
    // A refused address leaves no file, unlike a site without an icon, so the item gets its icon
    // as soon as its address is put right.
    EXPECT_FALSE(QFileInfo::exists(storedFile(uid)));

    // The uid becomes a file name, so only the exact spelling is taken. "../escape" would land
    // beside the cache folder, which is checked at the end, and even a real uid is refused in
    // lower case.
    for (const QString &bad : {QStringLiteral("../escape"), QStringLiteral("not-a-uuid"), uid.toLower()}) {
        EXPECT_TRUE(cache().thumbnailForUID(bad, server.base()).isNull());
        cache().removeThumbnailForUID(bad);
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(TestEnvironment::root() + QStringLiteral("/escape")));
}

TEST_F(PreviewCache, SocialSiteGetsItsFixedIcon)
{
    // The key is the host alone; the address asked for below also carries a port and still
    // matches.
    options.socialIcons = {{QStringLiteral("localhost"), QUrl(server.base() + QStringLiteral("/social.png"))}};
    server.route(QStringLiteral("/"), page("<link rel=\"apple-touch-icon\" href=\"/own.png\">"));
    server.route(QStringLiteral("/social.png"), png(50, 50));
    server.route(QStringLiteral("/own.png"), png(60, 60));
    const QImage image =
        cache().thumbnailForUID(VHUtils::generateUUID(), QStringLiteral("http://localhost:%1/").arg(server.port()));
    EXPECT_EQ(image.size(), QSize(50, 50));
    // The page scan by itself still finds the site's own icon, so the fixed one was chosen ahead
    // of it.
    EXPECT_EQ(cache().getTouchURLfromURL(QUrl(server.base() + u'/')).path(), QStringLiteral("/own.png"));
}

TEST_F(PreviewCache, RequestsRunOnTheCachesThreadsAndAnswerOnTheGuiThread)
{
    server.route(QStringLiteral("/apple-touch-icon.png"), png(24, 24));
    QObject context;
    QImage delivered;
    bool onGuiThread = false;
    // The callback writes to locals of the test without a lock, which is sound only because it
    // runs on the thread that context lives on, the one waiting below.
    cache().requestThumbnail(VHUtils::generateUUID(), server.base(), &context, [&](const QImage &image) {
        delivered = image;
        onGuiThread = QThread::currentThread() == context.thread();
    });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !delivered.isNull(); }, 10000));
    EXPECT_TRUE(onGuiThread);
}

// The address of an item changed while its old site's icon was on its way: the
// old icon, arriving after the item's icon was forgotten, must not be kept for it,
// nor may a request made before that fetch the old address once more.
TEST_F(PreviewCache, IconAskedForBeforeItWasForgottenIsNotKept)
{
    // Two servers stand for the old and the new address. Their icons are 24 and 40 pixels wide, so
    // a size tells whose icon was kept.
    HttpTestServer old;
    Response late = png(24, 24);
    late.dripMs = 1; // a few hundred bytes one at a time: still coming when the icon is forgotten
    old.route(QStringLiteral("/apple-touch-icon.png"), late);
    server.route(QStringLiteral("/apple-touch-icon.png"), png(40, 40));
    // With a single thread the second request has to wait until the first is done, and so is still
    // queued when the icon is forgotten.
    options.threads = 1;
    const QString uid = VHUtils::generateUUID();
    QObject context;
    int answers = 0;
    const auto count = [&](const QImage &) { ++answers; };
    cache().requestThumbnail(uid, old.base(), &context, count);
    // The removal must come after the first request has reached the old server, or no icon would
    // be on its way.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !old.requests().isEmpty(); }, 10000));
    cache().requestThumbnail(uid, old.base(), &context, count); // queued behind the first
    cache().removeThumbnailForUID(uid);

    EXPECT_EQ(cache().thumbnailForUID(uid, server.base()).size(), QSize(40, 40));
    // Both old requests have to be over before the last checks, since a late icon could still
    // replace the new one until then.
    cache().waitForRequests();
    // A request overtaken by the removal still calls back, so a caller is not left waiting.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return answers == 2; }, 10000));
    // Only the first request got to the old server; the queued one ended without fetching.
    EXPECT_EQ(old.requests().size(), 1);
    EXPECT_EQ(cache().thumbnailForUID(uid, QString()).size(), QSize(40, 40));
    EXPECT_EQ(VHPreviewCache(options).thumbnailForUID(uid, QString()).size(), QSize(40, 40));
}

TEST_F(PreviewCache, WorksFromMemoryWhenTheFolderCannotBeMade)
{
    // A plain file where a parent folder is needed: no folder can be made below it, whatever
    // rights the user running the tests has.
    QFile blocker(TestEnvironment::root() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    options.cacheFolder = blocker.fileName() + QStringLiteral("/Thumbnails");
    server.route(QStringLiteral("/apple-touch-icon.png"), png(24, 24));
    const QString uid = VHUtils::generateUUID();
    EXPECT_TRUE(cache().cacheFolderURL().isEmpty());
    EXPECT_FALSE(cache().thumbnailForUID(uid, server.base()).isNull());
    server.clearRequests();
    // No address and no folder: the image can only come from the cache's memory.
    EXPECT_FALSE(cache().thumbnailForUID(uid, QString()).isNull());
}

} // namespace
