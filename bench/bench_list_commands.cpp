// The item list over 10,000 items in two folders: a keystroke in the search
// field (a search over every folder), a switch of the sort order, and moving
// 1,000 selected items to the Trash and back. For each: the wall time until the
// list shows the result, the time the GUI thread spent applying it, and the
// longest stall of the GUI thread's event loop meanwhile (what a user feels).
//
//   bench_list_commands [--items N] [--runs N]
#include "FolderOfType.h"
#include "VHCrypto.h"
#include "VHDatabase.h"
#include "VHItemCellView.h"
#include "VHItemCommands.h"
#include "VHItemListPresenter.h"
#include "VHTypes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace {

const QString password = QStringLiteral("bench list");

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Measures the GUI thread while an operation runs: a 1 ms timer notes the
// longest gap between its ticks (a stall), and the list's apply is timed from
// rowsAboutToBeApplied to rowsApplied plus the next paint.
struct Probe
{
    Probe(VHItemListPresenter &presenter, QListView &view)
        : m_view(view)
    {
        QObject::connect(&presenter, &VHItemListPresenter::rowsAboutToBeApplied, &m_context, [this] { m_apply.start(); });
        QObject::connect(&presenter, &VHItemListPresenter::rowsApplied, &m_context, [this] {
            m_view.viewport()->repaint();
            applyMs += m_apply.nsecsElapsed() / 1e6;
            ++applied;
        });
        m_tick.setInterval(1);
        QObject::connect(&m_tick, &QTimer::timeout, &m_context, [this] {
            stallMs = std::max(stallMs, m_sinceTick.nsecsElapsed() / 1e6);
            m_sinceTick.restart();
        });
    }
    void begin()
    {
        applyMs = 0;
        stallMs = 0;
        applied = 0;
        m_sinceTick.start();
        m_tick.start();
        m_wall.start();
    }
    double end()
    {
        m_tick.stop();
        stallMs = std::max(stallMs, m_sinceTick.nsecsElapsed() / 1e6);
        return m_wall.nsecsElapsed() / 1e6;
    }

    double applyMs = 0;
    double stallMs = 0;
    int applied = 0;

private:
    QListView &m_view;
    QObject m_context;
    QTimer m_tick;
    QElapsedTimer m_sinceTick;
    QElapsedTimer m_apply;
    QElapsedTimer m_wall;
};

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 300000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Figures
{
    std::vector<double> wall, call, apply, stall;
    void add(double wallMs, double callMs, const Probe &probe)
    {
        wall.push_back(wallMs);
        call.push_back(callMs);
        apply.push_back(probe.applyMs);
        stall.push_back(probe.stallMs);
    }
};

void report(const char *name, const Figures &f, int rows)
{
    std::printf("%-30s rows %6d  wall %8.1f ms  GUI call %6.2f ms  GUI apply+paint %6.2f ms  longest GUI stall %6.2f ms"
                "  (median of %zu)\n",
                name, rows, median(f.wall), median(f.call), median(f.apply), median(f.stall), f.wall.size());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int items = 10000;
    int runs = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == u"--items")
            items = args.at(i + 1).toInt();
        else if (args.at(i) == u"--runs")
            runs = args.at(i + 1).toInt();
    }
    const int selected = std::min(1000, items);

    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("package"));
    QDir().mkpath(folder);
    VHCrypto crypto;
    VHDatabase::Environment environment;
    environment.sharedContainer = root.filePath(QStringLiteral("container"));
    environment.crypto = &crypto;
    VHDatabase store(environment);
    store.setStorageType(VHDatabaseStorageTypeDropbox);
    store.setStorageURL(folder);
    VHError error;
    if (!store.setupDefaultDatabaseWithPassword(password, &error)) {
        std::fprintf(stderr, "bench_list_commands: %s\n", qPrintable(error.toString()));
        return 1;
    }
    // Nine in ten are web logins, the rest notes: the search walks both folders.
    const VHItemPtr logins = folderOfType(store, VHFolderTypeWebLogins);
    const VHItemPtr notes = folderOfType(store, VHFolderTypeNotes);
    VHItemList made;
    made.reserve(items);
    for (int i = 0; i < items; ++i) {
        const bool note = i % 10 == 9;
        VHItemPtr item = VHItem::itemWithTitle(QStringLiteral("item %1").arg(i, 5, 10, QLatin1Char('0')),
                                               note ? VHItemTypeNote : VHItemTypeWebLogin);
        item->setField(QStringLiteral("username"), QStringLiteral("user%1@example.com").arg(i));
        item->setField(QStringLiteral("password"), QStringLiteral("secret %1").arg(i));
        item->setField(QStringLiteral("note"), QStringLiteral("Straße %1").arg(i));
        item->setDateCreated(item->dateCreated() - (i * 7919) % 100000);
        item->setParentItem(note ? notes : logins);
        made.append(item);
    }
    QElapsedTimer setup;
    setup.start();
    if (!store.saveItems(made, &error)) {
        std::fprintf(stderr, "bench_list_commands: %s\n", qPrintable(error.toString()));
        return 1;
    }
    std::printf("saved %d items in %.1f s\n", items, setup.elapsed() / 1000.0);

    VHItemListPresenter presenter(store);
    VHItemCommands commands(store);
    QListView view;
    view.resize(320, 640);
    view.setModel(&presenter.model());
    view.setSelectionModel(presenter.selection().selectionModel());
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    presenter.selection().setMultipleSelection(true);
    view.setUniformItemSizes(true);
    view.setItemDelegate(new VHItemCellView(&view));
    view.show();
    Probe probe(presenter, view);

    // The search row, as the sidebar makes it.
    VHItemRow::Source searchSource;
    searchSource.uuid = QStringLiteral("SEARCH");
    searchSource.type = VHFolderTypeSearchResults;
    const VHItemRow searchRow(searchSource);
    QString searched = QStringLiteral("STRASSE");
    presenter.setSearchText([&searched] { return searched; });
    presenter.setFolder(searchRow);
    if (!waitFor([&] { return !presenter.fetcher().isBusy(); }))
        return 1;
    std::printf("the search lists %d items\n", presenter.model().rowCount());

    // A keystroke: one more character of the search string, then one less.
    Figures keystroke;
    const QStringList needles{QStringLiteral("STRASSE 1"), QStringLiteral("STRASSE")};
    int listed = 0;
    for (int run = 0; run < runs * 2; ++run) {
        probe.begin();
        QElapsedTimer call;
        call.start();
        searched = needles.at(run % 2);
        presenter.update();
        const double callMs = call.nsecsElapsed() / 1e6;
        waitFor([&] { return !presenter.fetcher().isBusy(); });
        keystroke.add(probe.end(), callMs, probe);
        listed = std::max(listed, presenter.model().rowCount());
    }
    report("search keystroke", keystroke, listed);

    // A sort switch over every item.
    Figures sort;
    const VHSortKey codes[] = {VHSortKey::DateModified, VHSortKey::Title, VHSortKey::DateCreated};
    for (int run = 0; run < runs; ++run) {
        probe.begin();
        QElapsedTimer call;
        call.start();
        presenter.setSorting(codes[run % 3], run % 2 == 1);
        const double callMs = call.nsecsElapsed() / 1e6;
        waitFor([&] { return !presenter.fetcher().isBusy(); });
        sort.add(probe.end(), callMs, probe);
    }
    report("sort switch", sort, presenter.model().rowCount());

    // 1,000 selected items to the Trash and back: the write on the command's
    // worker, then the refill the window asks for.
    Figures trash;
    Figures restore;
    for (int run = 0; run < runs; ++run) {
        QItemSelection range(presenter.model().index(0), presenter.model().index(selected - 1));
        presenter.selection().selectionModel()->select(range, QItemSelectionModel::ClearAndSelect);
        QStringList uuids;
        for (const VHItemRow &row : presenter.selectedRows())
            uuids.append(row.uuid());
        for (auto [figures, restoring] : {std::pair{&trash, false}, std::pair{&restore, true}}) {
            bool done = false;
            QMetaObject::Connection finished = QObject::connect(&commands, &VHItemCommands::finished, &app, [&](bool ok) {
                if (!ok)
                    std::fprintf(stderr, "bench_list_commands: a write failed\n");
                presenter.update();
                done = true;
            });
            probe.begin();
            QElapsedTimer call;
            call.start();
            if (restoring)
                commands.restore(uuids);
            else
                commands.moveToTrash(uuids);
            const double callMs = call.nsecsElapsed() / 1e6;
            waitFor([&] { return done && !presenter.fetcher().isBusy(); });
            figures->add(probe.end(), callMs, probe);
            QObject::disconnect(finished);
        }
    }
    report("trash 1,000 selected", trash, selected);
    report("restore 1,000", restore, selected);
    std::printf("a bulk write over 1000 ms shows the progress display (the median trash took %.0f ms)\n",
                median(trash.wall));
    return 0;
}
