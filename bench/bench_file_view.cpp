// The attachment view under load, with the program's own panes:
//  album: 300 JPEGs of 4000x3000 in a photo album; the time from showing the
//    album to thumbnails in every cell of the first screen, then to all
//    thumbnails (scrolling through), and the peak memory while doing so;
//  import: a 1 GiB file imported through the view, against `openssl enc` of the
//    same file with the same cipher in the same run, and the longest stall of
//    the GUI event loop meanwhile;
//  pdf: a PDF of 50 pages and 20 MiB in a folder of files; the time from
//    asking for its preview to its first page on screen, against QtPdf loading
//    and rendering that page alone, and the longest GUI stall meanwhile and
//    while paging through it.
// Goals: first screen < 1 s, peak < 300 MB, stall < 50 ms; first PDF page < 1 s.
//
// Usage: bench_file_view [--pictures N] [--import-mib N] [--pdf-pages N] [--pdf-mib N] [--work DIR]
//                        [--hold-ms N (the preview stays on screen that long at the end)]
// The generated pictures are kept in DIR (default /tmp/kelva-bench-album) and
// reused by later runs.
#include "Defaults.h"
#include "FolderOfType.h"
#include "StallMeter.h"
#include "VHCrypto.h"
#include "VHDatabase.h"
#include "VHFileListModel.h"
#include "VHFilePresenter.h"
#include "VHFilePreviewWindow.h"
#include "VHFileView.h"
#include "VHThumbnailCache.h"
#include "VHTypes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListView>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageRenderer>
#include <QPdfView>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QThreadPool>
#include <QTreeView>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

QString arg(const QStringList &args, const QString &name, const QString &fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

// The process's peak resident memory since the last reset, in MiB.
double peakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void spin(const std::function<bool()> &done, int timeoutMs = 600000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A photograph-like picture: gradients and shapes, so that it compresses as
// photos do rather than as a flat colour.
QImage makeImage(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 120, 230));
    sky.setColorAt(1, QColor::fromHsv(seed * 91 % 360, 200, 90));
    painter.fillRect(image.rect(), sky);
    QRandomGenerator random{quint32(seed)};
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv(random.bounded(360), 150 + random.bounded(100), 100 + random.bounded(155), 160));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(random.bounded(width), random.bounded(height)),
                            (50 + random.bounded(600)) * width / 4000.0, (50 + random.bounded(400)) * height / 3000.0);
    }
    painter.end();
    // Sensor-like grain: without it the pictures compress to a tenth of a
    // camera's 3 to 5 MB, and decrypting and decoding them costs as little.
    quint32 state = quint32(seed) * 2654435761u + 1u;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int grain = int(state % 41) - 20;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                           std::clamp(qBlue(p) + grain, 0, 255));
        }
    }
    return image;
}

void makePicture(const QString &path, int seed)
{
    makeImage(4000, 3000, seed).save(path, "JPEG", 90);
}

// A document of `pages` pages, each a photograph-like picture under a line of
// text, as a scanned or illustrated report is; the pictures are sized so that
// the file comes to about `mib` MiB.
void makeDocument(const QString &path, int pages, int mib)
{
    // Each picture is kept as JPEG in the PDF; grainy ones come to about 0.57
    // bytes per pixel at the writer's quality.
    const double bytesPerPage = double(mib) * 1048576.0 / pages;
    const int width = int(std::sqrt(bytesPerPage / 0.57 * 4.0 / 3.0));
    const int height = width * 3 / 4;
    QList<QImage> pictures(pages);
    QtConcurrent::blockingMap(pictures, [&](QImage &picture) {
        const int seed = int(&picture - pictures.data());
        picture = makeImage(width, height, seed);
    });
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(150);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        const QRect area(0, 0, writer.width(), writer.height());
        painter.drawText(area.adjusted(0, 0, 0, -area.height() * 9 / 10), Qt::AlignCenter,
                         QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages));
        painter.drawImage(QRect(0, area.height() / 10, area.width(), area.width() * 3 / 4), pictures.at(page));
    }
    painter.end();
}


struct Store
{
    explicit Store(const QString &folder)
    {
        VHDatabase::Environment environment;
        environment.sharedContainer = folder + QStringLiteral("/container");
        environment.crypto = &crypto;
        database = std::make_unique<VHDatabase>(environment);
        database->setStorageType(VHDatabaseStorageTypeDropbox);
        database->setStorageURL(folder);
        if (!database->setupDefaultDatabaseWithPassword(QStringLiteral("bench password")))
            qFatal("no database");
    }
    VHItemPtr newItem(const QString &title, qint64 type, qint64 folderType)
    {
        VHItemPtr item = VHItem::itemWithTitle(title, type);
        item->setParentItem(folderOfType(*database, folderType));
        if (!database->saveItem(item))
            qFatal("no item");
        return item;
    }
    VHCrypto crypto;
    std::unique_ptr<VHDatabase> database;
};

// Notes when the watched viewport paints once `*rendered` is set.
class PaintWatch final : public QObject
{
public:
    PaintWatch(qint64 *painted, const qint64 *rendered, const QElapsedTimer *clock)
        : m_painted(painted)
        , m_rendered(rendered)
        , m_clock(clock)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && *m_rendered >= 0 && *m_painted < 0)
            *m_painted = m_clock->nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }

private:
    qint64 *m_painted;
    const qint64 *m_rendered;
    const QElapsedTimer *m_clock;
};

void album(int count, const QString &pictures, QThreadPool &pool)
{
    QDir().mkpath(pictures);
    QStringList paths;
    QList<int> missing;
    for (int i = 0; i < count; ++i) {
        paths.append(QStringLiteral("%1/grain-%2.jpg").arg(pictures).arg(i, 3, 10, QChar(u'0')));
        if (!QFile::exists(paths.last()))
            missing.append(i);
    }
    if (!missing.isEmpty()) {
        std::printf("generating %lld pictures of 4000x3000 in %s\n", qlonglong(missing.size()), qPrintable(pictures));
        std::fflush(stdout);
        QtConcurrent::blockingMap(missing, [&](int i) { makePicture(paths.at(i), i); });
    }
    qint64 total = 0;
    for (const QString &path : std::as_const(paths))
        total += QFileInfo(path).size();
    std::printf("album: %d pictures of 4000x3000, %.1f MB on average\n", count, double(total) / count / 1e6);
    QTemporaryDir dir;
    Store store(dir.path());
    const VHItemPtr item = store.newItem(QStringLiteral("Photos"), VHItemTypeImages, VHFolderTypePictures);
    Defaults defaults(dir.path() + QStringLiteral("/settings.ini"));

    QElapsedTimer clock;
    clock.start();
    {
        VHFileView importer(*store.database, &defaults, pool);
        importer.changeItem(item);
        importer.presenter()->importFiles(paths);
        spin([&] { return !importer.presenter()->isTransferring(); });
    }
    std::printf("album: %d pictures imported in %.1f s\n", count, double(clock.elapsed()) / 1000.0);
    // The album is opened as a user would later, not while the store still
    // takes in its own import.
    spin([&] { return !store.database->busy(); });
    store.database->resetLockStatistics();

    resetPeak();
    const double before = peakMiB();
    VHFileView view(*store.database, &defaults, pool);
    view.view()->resize(1000, 700);
    view.view()->show();
    QListView *browser = view.imageBrowser();
    StallMeter stalls;
    stalls.start();
    clock.restart();
    view.changeItem(item);
    spin([&] { return view.presenter()->rows().size() == count; });
    const auto visibleDone = [&] {
        const QRect area = browser->viewport()->rect();
        int shown = 0;
        for (int row = 0; row < view.model()->rowCount(); ++row) {
            const QModelIndex index = view.model()->index(row, 0);
            if (!browser->visualRect(index).intersects(area))
                continue;
            ++shown;
            if (view.model()->data(index, VHFileListModel::ThumbnailStateRole).toInt()
                == VHFileListModel::ThumbnailMissing)
                return false;
        }
        return shown > 0;
    };
    spin(visibleDone);
    const double firstScreen = double(clock.nsecsElapsed()) / 1e6;
    int cells = 0;
    for (int row = 0; row < view.model()->rowCount(); ++row)
        cells += browser->visualRect(view.model()->index(row, 0)).intersects(browser->viewport()->rect()) ? 1 : 0;
    // Scroll a screen at a time, as a user paging down would.
    QScrollBar *bar = browser->verticalScrollBar();
    while (true) {
        spin(visibleDone);
        if (bar->value() >= bar->maximum())
            break;
        bar->setValue(bar->value() + bar->pageStep());
    }
    const double all = double(clock.nsecsElapsed()) / 1e6;
    const double stall = stalls.stop();
    int ready = 0;
    for (int row = 0; row < view.model()->rowCount(); ++row)
        ready += view.model()->data(view.model()->index(row, 0), VHFileListModel::ThumbnailStateRole).toInt()
                         == VHFileListModel::ThumbnailReady
                     ? 1
                     : 0;
    std::printf("album: first screen (%d cells) %.0f ms; all %d thumbnails %.0f ms; longest stall %.1f ms\n", cells,
                firstScreen, ready, all, stall);
    std::printf("album: peak memory %.0f MiB (%.0f MiB before the album was shown); store lock held %.0f ms at most\n",
                peakMiB(), before, store.database->maxLockHoldMs());
}

void import(qint64 mib, const QString &work, QThreadPool &pool)
{
    QDir().mkpath(work);
    const QString source = work + QStringLiteral("/import.bin");
    if (QFileInfo(source).size() != mib << 20) {
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 i = 0; i < mib; ++i) {
            for (qsizetype j = 0; j < block.size(); j += 4)
                *reinterpret_cast<quint32 *>(block.data() + j) = QRandomGenerator::global()->generate();
            file.write(block);
        }
    }
    // The same cipher from the same file, written to the same disk.
    QElapsedTimer clock;
    clock.start();
    const int rc = QProcess::execute(QStringLiteral("openssl"),
        {QStringLiteral("enc"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"), QString(64, u'1'),
         QStringLiteral("-iv"), QString(32, u'0'), QStringLiteral("-in"), source, QStringLiteral("-out"),
         work + QStringLiteral("/openssl.out")});
    const double openssl = double(clock.nsecsElapsed()) / 1e9;
    QFile::remove(work + QStringLiteral("/openssl.out"));

    QTemporaryDir dir(work + QStringLiteral("/store-XXXXXX"));
    Store store(dir.path());
    const VHItemPtr item = store.newItem(QStringLiteral("Files"), VHItemTypeFolder, VHFolderTypeDocuments);
    Defaults defaults(dir.path() + QStringLiteral("/settings.ini"));
    VHFileView view(*store.database, &defaults, pool);
    view.view()->resize(800, 600);
    view.view()->show();
    view.changeItem(item);
    spin([&] { return !view.presenter()->isLoading(); });
    StallMeter stalls;
    stalls.start();
    clock.restart();
    view.presenter()->importFiles({source});
    spin([&] { return !view.presenter()->isTransferring(); });
    const double ours = double(clock.nsecsElapsed()) / 1e9;
    const double stall = stalls.stop();
    const double size = double(mib);
    std::printf("import: %lld MiB in %.2f s = %.0f MiB/s; openssl enc (rc %d) %.2f s = %.0f MiB/s; "
                "longest GUI stall %.1f ms\n",
                qlonglong(mib), ours, size / ours, rc, openssl, size / openssl, stall);
}

// The preview of a PDF: the time from asking for the preview of a document of
// `pages` pages and about `mib` MiB to its first page drawn on screen, against
// loading the same file and rendering that page straight with QtPdf in the
// same run, and the longest stall of the GUI thread meanwhile; then the same
// stall while paging through to the last page.
void pdfPreview(int pages, int mib, const QString &work, QThreadPool &pool, int holdMs)
{
    QDir().mkpath(work);
    const QString source = QStringLiteral("%1/preview-%2-pages-%3-mib.pdf").arg(work).arg(pages).arg(mib);
    if (!QFile::exists(source)) {
        std::printf("generating a PDF of %d pages, about %d MiB, in %s\n", pages, mib, qPrintable(source));
        std::fflush(stdout);
        makeDocument(source, pages, mib);
    }
    const double size = double(QFileInfo(source).size()) / 1048576.0;

    QTemporaryDir dir(work + QStringLiteral("/store-XXXXXX"));
    Store store(dir.path());
    const VHItemPtr item = store.newItem(QStringLiteral("Reports"), VHItemTypeFolder, VHFolderTypeDocuments);
    Defaults defaults(dir.path() + QStringLiteral("/settings.ini"));
    {
        VHFileView importer(*store.database, &defaults, pool);
        importer.changeItem(item);
        importer.presenter()->importFiles({source});
        spin([&] { return !importer.presenter()->isTransferring(); });
    }
    spin([&] { return !store.database->busy(); });

    // The reference: QtPdf alone, the file read from disk, the page rendered
    // at the width the preview gives it.
    VHFileView view(*store.database, &defaults, pool);
    view.view()->resize(800, 600);
    view.view()->show();
    view.changeItem(item);
    spin([&] { return !view.presenter()->isLoading() && view.presenter()->rows().size() == 1; });
    VHFilePreviewWindow *preview = view.previewWindow();
    QElapsedTimer clock;
    double direct = 0;
    {
        clock.start();
        QPdfDocument document;
        document.load(source);
        const QSizeF points = document.pagePointSize(0);
        const int width = preview->width() - 20;
        const QImage page = document.render(0, QSize(width, int(width * points.height() / points.width())));
        direct = double(clock.nsecsElapsed()) / 1e6;
        if (page.isNull())
            qFatal("QtPdf rendered nothing");
    }

    view.listView()->setCurrentIndex(view.model()->index(0, 0));
    view.listView()->setFocus();
    // The first page is on screen when the view paints after its renderer
    // delivered page 0.
    qint64 rendered = -1;
    qint64 painted = -1;
    PaintWatch watch(&painted, &rendered, &clock);
    qint64 opened = -1;
    QObject::connect(view.presenter(), &VHFilePresenter::previewReady, &watch, [&] { opened = clock.nsecsElapsed(); });
    StallMeter stalls;
    stalls.start();
    clock.restart();
    view.quickLook();
    const double shown = double(clock.nsecsElapsed()) / 1e6;
    QPdfView *pdfView = preview->pdfView();
    pdfView->viewport()->installEventFilter(&watch);
    QPdfPageRenderer *renderer = nullptr;
    spin([&] {
        if (!renderer && (renderer = pdfView->findChild<QPdfPageRenderer *>()))
            QObject::connect(renderer, &QPdfPageRenderer::pageRendered, &watch, [&](int page) {
                if (page == 0 && rendered < 0)
                    rendered = clock.nsecsElapsed();
            });
        return painted >= 0;
    }, 20000);
    const double firstPage = double(painted) / 1e6;
    const double openStall = stalls.stop();
    if (!renderer)
        std::printf("pdf: the view's page renderer was not found; the figure is the first paint\n");

    // Paging through: Page Down until the last page, each page drawn.
    stalls.start();
    clock.restart();
    QScrollBar *bar = pdfView->verticalScrollBar();
    int steps = 0;
    while (bar->value() < bar->maximum()) {
        QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QCoreApplication::sendEvent(preview, &pageDown);
        ++steps;
        painted = -1;
        spin([&] { return painted >= 0; }, 5000);
    }
    const double paging = double(clock.nsecsElapsed()) / 1e6;
    const double pagingStall = stalls.stop();
    std::printf("pdf: %d pages, %.1f MiB: first page on screen %.0f ms (QtPdf alone: load and render %.0f ms, "
                "ratio %.2f); longest GUI stall %.1f ms\n",
                pages, size, firstPage, direct, firstPage / direct, openStall);
    std::printf("pdf: window up %.0f ms, decrypted and opened %.0f ms, page 0 rendered %.0f ms, on screen %.0f ms\n",
                shown, double(opened) / 1e6, double(rendered) / 1e6, firstPage);
    std::printf("pdf: paged to the end in %d steps, %.0f ms; longest GUI stall %.1f ms; shown \"%s\"\n", steps,
                paging, pagingStall, qPrintable(preview->pageCountText()));
    std::fflush(stdout);
    // Kept on screen a while when asked, to be looked at.
    if (holdMs > 0) {
        QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
        QCoreApplication::sendEvent(preview, &home);
        QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QCoreApplication::sendEvent(preview, &pageDown);
        QElapsedTimer held;
        held.start();
        spin([&] { return held.elapsed() > holdMs; });
    }
    preview->close();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int pictures = arg(args, QStringLiteral("--pictures"), QStringLiteral("300")).toInt();
    const qint64 importMiB = arg(args, QStringLiteral("--import-mib"), QStringLiteral("1024")).toLongLong();
    const QString work = arg(args, QStringLiteral("--work"), QStringLiteral("/tmp/kelva-bench-album"));
    const int pdfPages = arg(args, QStringLiteral("--pdf-pages"), QStringLiteral("50")).toInt();
    const int pdfMiB = arg(args, QStringLiteral("--pdf-mib"), QStringLiteral("20")).toInt();
    QThreadPool pool;
    pool.setMaxThreadCount(6);
    if (pictures > 0)
        album(pictures, work + QStringLiteral("/pictures"), pool);
    if (importMiB > 0)
        import(importMiB, work, pool);
    if (pdfPages > 0)
        pdfPreview(pdfPages, pdfMiB, work, pool, arg(args, QStringLiteral("--hold-ms"), QStringLiteral("0")).toInt());
    pool.waitForDone();
    return 0;
}
