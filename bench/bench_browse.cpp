// The item list over a folder of 10,000 logins: how long the GUI thread works
// on a first fill, on an identical refill and on a refill after the other
// program changed one item, and how long the worker builds the rows (and holds
// the store's lock); then how long the GUI thread applies the removal of every
// 50th row at once, and their return. Prints one line per measurement, medians
// over the runs.
//
//   bench_browse [--items N] [--runs N]
#include "BareItemList.h"
#include "FolderOfType.h"
#include "VHCrypto.h"
#include "VHDatabase.h"
#include "VHRowLoader.h"
#include "VHTypes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace {

const QString password = QStringLiteral("bench browse");

std::unique_ptr<VHDatabase> openStore(const QString &folder, VHCrypto &crypto)
{
    VHDatabase::Environment environment;
    environment.sharedContainer = QDir(folder).filePath(QStringLiteral("container"));
    environment.crypto = &crypto;
    environment.passPauseMs = 50;
    auto store = std::make_unique<VHDatabase>(environment);
    store->setStorageType(VHDatabaseStorageTypeDropbox);
    store->setStorageURL(folder);
    return store;
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

struct Figures
{
    std::vector<double> worker;   // building the rows, ms
    std::vector<double> lockHold; // the longest hold of the store's lock during it, ms
    std::vector<double> gui;      // applying them to the model and its view, ms
    std::vector<double> paint;    // the view's next paint, ms
};

void report(const char *name, const Figures &f, int rows)
{
    std::printf("%-26s rows %6d  GUI apply %7.2f ms  GUI paint %6.2f ms  worker %7.2f ms  lock held %6.2f ms  (median of %zu)\n",
                name, rows, median(f.gui), median(f.paint), median(f.worker), median(f.lockHold), f.gui.size());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int items = 10000;
    int runs = 7;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == u"--items")
            items = args.at(i + 1).toInt();
        else if (args.at(i) == u"--runs")
            runs = args.at(i + 1).toInt();
    }

    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("package"));
    QDir().mkpath(folder);
    VHCrypto ourCrypto;
    VHCrypto peerCrypto;
    auto store = openStore(folder, ourCrypto);
    VHError error;
    if (!store->setupDefaultDatabaseWithPassword(password, &error)) {
        std::fprintf(stderr, "bench_browse: %s\n", qPrintable(error.toString()));
        return 1;
    }
    const VHItemPtr logins = folderOfType(*store, VHFolderTypeWebLogins);
    VHItemList made;
    made.reserve(items);
    for (int i = 0; i < items; ++i) {
        VHItemPtr item = VHItem::itemWithTitle(QStringLiteral("login %1").arg(i, 5, 10, QLatin1Char('0')),
                                               VHItemTypeWebLogin);
        item->setField(QStringLiteral("username"), QStringLiteral("user%1@example.com").arg(i));
        item->setField(QStringLiteral("password"), QStringLiteral("secret %1").arg(i));
        item->setField(QStringLiteral("url"), QStringLiteral("https://site%1.example.com/").arg(i));
        item->setParentItem(logins);
        made.append(item);
    }
    QElapsedTimer setup;
    setup.start();
    if (!store->saveItems(made, &error)) {
        std::fprintf(stderr, "bench_browse: %s\n", qPrintable(error.toString()));
        return 1;
    }
    std::printf("saved %d items in %.1f s\n", items, setup.elapsed() / 1000.0);

    BareItemList list(640);

    const QString loginsUuid = logins->uuid();
    auto fill = [&](Figures &figures) {
        store->resetLockStatistics();
        QElapsedTimer timer;
        timer.start();
        // As the presenter does: the rows and the changes to them on a worker.
        VHItemRows shown = list.model.rows();
        const quint64 base = list.model.version();
        QFuture<VHRowChanges> future = QtConcurrent::run([&] {
            VHRowChanges computed = VHRowChanges::compute(
                shown, true, VHRowLoader::loadItems(*store, loginsUuid, VHFolderTypeWebLogins, VHSortKey::Title, false));
            shown = VHItemRows();
            return computed;
        });
        const VHRowChanges changes = future.result();
        const VHItemRows &rows = changes.rows();
        figures.worker.push_back(timer.nsecsElapsed() / 1e6);
        figures.lockHold.push_back(store->maxLockHoldMs());
        timer.restart();
        list.selection.apply(changes, base, list.selection.contentEpoch());
        figures.gui.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        list.view.viewport()->repaint();
        figures.paint.push_back(timer.nsecsElapsed() / 1e6);
        return int(rows.size());
    };

    Figures first;
    int rowCount = fill(first);
    list.selection.selectUuid(made.at(items / 2)->uuid());
    list.view.scrollTo(list.view.currentIndex());
    report("first fill", first, rowCount);

    Figures identical;
    for (int run = 0; run < runs; ++run)
        rowCount = fill(identical);
    report("identical refill", identical, rowCount);

    // The other program renames one item; our store reloads, then the list refills.
    auto peer = openStore(folder, peerCrypto);
    peer->setPassword(password);
    if (!waitFor([&] { return peer->state() == VHDatabaseStateLoaded && !peer->busy(); })) {
        std::fprintf(stderr, "bench_browse: the peer did not load\n");
        return 1;
    }
    store->setPassword(password);
    waitFor([&] { return !store->busy(); });
    Figures changed;
    int updates = 0;
    QObject::connect(store.get(), &VHDatabase::updated, &app, [&] { ++updates; }, Qt::QueuedConnection);
    for (int run = 0; run < runs; ++run) {
        VHItemPtr copy;
        {
            std::lock_guard locked(*peer);
            copy = peer->itemWithUID(made.at((run * 997) % items)->uuid())->copy();
        }
        copy->setTitle(QStringLiteral("renamed %1").arg(run));
        const int before = updates;
        if (!peer->saveItem(copy, &error)) {
            std::fprintf(stderr, "bench_browse: %s\n", qPrintable(error.toString()));
            return 1;
        }
        if (!waitFor([&] { return updates > before && !store->busy(); })) {
            std::fprintf(stderr, "bench_browse: the change did not arrive\n");
            return 1;
        }
        rowCount = fill(changed);
    }
    report("refill after a peer change", changed, rowCount);

    // Every 50th row goes at once (another program deleted them), then they come
    // back: the changes are worked out as the worker would, only applying them is
    // timed.
    Figures removed;
    Figures inserted;
    const VHItemRows all = list.model.rows();
    VHItemRows scattered;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (i % 50 != 25)
            scattered.append(all.at(i));
    }
    const auto applyAndPaint = [&](const VHItemRows &rows, Figures &figures) {
        const VHRowChanges changes = VHRowChanges::compute(list.model.rows(), true, rows);
        QElapsedTimer timer;
        timer.start();
        list.selection.apply(changes, list.model.version(), list.selection.contentEpoch());
        figures.gui.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        list.view.viewport()->repaint();
        figures.paint.push_back(timer.nsecsElapsed() / 1e6);
    };
    const auto reportGui = [](const char *name, const Figures &f, qsizetype rows) {
        std::printf("%-26s rows %6d  GUI apply %7.2f ms  GUI paint %6.2f ms  (median of %zu)\n", name, int(rows),
                    median(f.gui), median(f.paint), f.gui.size());
    };
    for (int run = 0; run < runs; ++run) {
        applyAndPaint(scattered, removed);
        applyAndPaint(all, inserted);
    }
    reportGui("every 50th row removed", removed, scattered.size());
    reportGui("every 50th row put back", inserted, all.size());
    return 0;
}
