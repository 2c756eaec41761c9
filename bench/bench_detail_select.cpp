// Selecting an item of a 10 000-item folder into the detail pane: the time the
// GUI thread spends (the call that starts the load, then every event it
// delivers until the rows are on screen) against the goal of one frame, 16 ms,
// and the time of the worker's part (lock, clone, rows), which does not count
// against the goal but is reported.
#include "FolderOfType.h"
#include "ShellServiceSet.h"
#include "VHDatabase.h"
#include "VHDetailPresenter.h"
#include "VHDetailRows.h"
#include "VHBrowseState.h"
#include "VHDetailView.h"
#include "VHFakeClipboard.h"
#include "VHLoginItem.h"
#include "VHTypes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <mutex>

namespace {

constexpr int FolderSize = 10000;

// Adds up the time spent delivering events while `measuring` is on.
class TimedApplication final : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!measuring || depth > 0)
            return QApplication::notify(receiver, event);
        ++depth;
        QElapsedTimer timer;
        timer.start();
        const bool result = QApplication::notify(receiver, event);
        busyNs += timer.nsecsElapsed();
        --depth;
        return result;
    }
    bool measuring = false;
    int depth = 0;
    qint64 busyNs = 0;
};

TimedApplication *app()
{
    return static_cast<TimedApplication *>(QCoreApplication::instance());
}

class BenchLoginItem final : public VHLoginItem
{
public:
    bool setEnabled(bool, QString *) override { return true; }
};

// The pane, with what the program passes it: doubles where it would reach the
// desktop or the helper; site icons are looked up as in the program.
struct Fixture
{
    Fixture()
    {
        services->open({.root = folder.path(),
                        .loginItem = std::make_unique<BenchLoginItem>(),
                        .helperSocket = folder.path() + QStringLiteral("/no-helper"),
                        .clipboard = std::make_unique<VHFakeClipboard>()});
        VHDatabase *store = services->store.get();
        store->setStorageType(VHDatabaseStorageTypeDropbox);
        store->setStorageURL(folder.path());
        if (!store->setupDefaultDatabaseWithPassword(QStringLiteral("bench")))
            qFatal("cannot create the database");
        const VHItemPtr logins = folderOfType(*store, VHFolderTypeWebLogins);
        VHItemList batch;
        for (int i = 0; i < FolderSize; ++i) {
            VHItemPtr item = VHItem::itemWithTitle(QStringLiteral("Login %1").arg(i), VHItemTypeWebLogin);
            item->setParentItem(logins);
            item->setData(QJsonObject {
                { QStringLiteral("fields"),
                    QJsonObject {
                        { QStringLiteral("url"), QStringLiteral("https://www.example%1.com/login").arg(i) },
                        { QStringLiteral("username"), QStringLiteral("user%1@example.com").arg(i) },
                        { QStringLiteral("password"), QStringLiteral("correct horse battery staple") },
                        { QStringLiteral("note"), QStringLiteral("A note of a few words.") } } },
                { QStringLiteral("customFields"),
                    QJsonArray { QJsonObject { { QStringLiteral("type"), 20 },
                        { QStringLiteral("key"), QStringLiteral("k%1").arg(i) },
                        { QStringLiteral("label"), QStringLiteral("PIN") },
                        { QStringLiteral("value"), QStringLiteral("1234") } } } } });
            batch.append(item);
        }
        if (!store->saveItems(batch))
            qFatal("cannot save the items");
        items = batch;
        container = std::make_unique<VHDetailView>(
            VHDetailView::Services{.store = *services->store,
                                   .defaults = *services->defaults,
                                   .previewCache = *services->previewCache},
            state);
        container->view()->resize(600, 700);
        container->view()->show();
        QCoreApplication::processEvents();
    }

    QTemporaryDir folder;
    std::unique_ptr<ShellServiceSet> services = std::make_unique<ShellServiceSet>();
    VHItemList items;
    VHBrowseState state;
    std::unique_ptr<VHDetailView> container;
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

void BM_SelectItemIntoDetailPane(benchmark::State &state)
{
    Fixture &f = fixture();
    qsizetype next = 0;
    double worstGuiMs = 0;
    double totalWorkerMs = 0;
    for (auto _ : state) {
        const VHItemPtr item = f.items.at(next);
        next = (next + 997) % f.items.size();
        TimedApplication *a = app();
        a->busyNs = 0;
        a->measuring = true;
        QElapsedTimer call;
        call.start();
        f.container->changeItem(item);
        qint64 gui = call.nsecsElapsed();
        while (f.container->presenter()->isLoading() || f.container->presenter()->uuid() != item->uuid())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents(); // the repaint of the new rows
        a->measuring = false;
        gui += a->busyNs;
        state.SetIterationTime(double(gui) / 1e9);
        worstGuiMs = std::max(worstGuiMs, double(gui) / 1e6);

        // The worker's part, measured the same way it runs.
        QElapsedTimer worker;
        worker.start();
        VHItemPtr copy;
        {
            std::lock_guard locked(*f.services->store);
            copy = f.services->store->itemWithUID(item->uuid())->copy();
        }
        benchmark::DoNotOptimize(VHDetailRows::generateRowItems(*copy, false));
        totalWorkerMs += double(worker.nsecsElapsed()) / 1e6;
    }
    state.counters["worst_gui_ms"] = worstGuiMs;
    state.counters["worker_ms"] = totalWorkerMs / double(state.iterations());
}
BENCHMARK(BM_SelectItemIntoDetailPane)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture().container.reset();
    fixture().services.reset();
    return 0;
}
