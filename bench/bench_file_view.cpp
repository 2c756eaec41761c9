// The attachment view under load, with the program's own panes:
//  album: 300 JPEGs of 4000x3000 in a photo album; the time from showing the
//    album to thumbnails in every cell of the first screen, then to all
//    thumbnails (scrolling through), and the peak memory while doing so;
//  import: a 1 GiB file imported through the view, against `openssl enc` of the
//    same file with the same cipher in the same run, and the longest stall of
//    the GUI event loop meanwhile.
// Goals: first screen < 1 s, peak < 300 MB, stall < 50 ms.
//
// Usage: bench_file_view [--pictures N] [--import-mib N] [--work DIR]
// The generated pictures are kept in DIR (default /tmp/kelva-bench-album) and
// reused by later runs.
#include "Defaults.h"
#include "VHCrypto.h"
#include "VHDatabase.h"
#include "VHFileListModel.h"
#include "VHFilePresenter.h"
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
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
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
void makePicture(const QString &path, int seed)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 4000, 3000);
    sky.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 120, 230));
    sky.setColorAt(1, QColor::fromHsv(seed * 91 % 360, 200, 90));
    painter.fillRect(image.rect(), sky);
    QRandomGenerator random{quint32(seed)};
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv(random.bounded(360), 150 + random.bounded(100), 100 + random.bounded(155), 160));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(random.bounded(4000), random.bounded(3000)), 50 + random.bounded(600),
                            50 + random.bounded(400));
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
    image.save(path, "JPEG", 90);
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
        VHItemPtr folder;
        {
            std::lock_guard locked(*database);
            for (const VHItemPtr &f : database->folderItems()) {
                if (f->type() == folderType)
                    folder = f;
            }
        }
        VHItemPtr item = VHItem::itemWithTitle(title, type);
        item->setParentItem(folder);
        if (!database->saveItem(item))
            qFatal("no item");
        return item;
    }
    VHCrypto crypto;
    std::unique_ptr<VHDatabase> database;
};

// The longest gap between two ticks of a 2 ms timer: how long the GUI thread
// was unable to serve its event loop.
class StallMeter final : public QObject
{
public:
    StallMeter()
    {
        m_timer.setInterval(2);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0)
                m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_longest = 0;
        m_last = -1;
        m_clock.start();
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        return double(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_longest = 0;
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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int pictures = arg(args, QStringLiteral("--pictures"), QStringLiteral("300")).toInt();
    const qint64 importMiB = arg(args, QStringLiteral("--import-mib"), QStringLiteral("1024")).toLongLong();
    const QString work = arg(args, QStringLiteral("--work"), QStringLiteral("/tmp/kelva-bench-album"));
    QThreadPool pool;
    pool.setMaxThreadCount(6);
    if (pictures > 0)
        album(pictures, work + QStringLiteral("/pictures"), pool);
    if (importMiB > 0)
        import(importMiB, work, pool);
    pool.waitForDone();
    return 0;
}
