// The main window over a package of web logins, every 100th titled "Zephyr":
//
//  unlock  Return on the real window's lock screen until its item list shows
//          the first rows, until the rows the view shows at its top are the
//          ones it shows once complete (the first screen), and until it lists
//          every login; the longest stall of
//          the GUI thread meanwhile, and when the store derived the key, had
//          the records loaded, and the lock screen's transition ended.
//  search  "zephyr" typed as one burst of key presses into the window's search
//          field until the list shows the hits; the longest GUI stall.
//  new item  New Item in the web logins, then its title typed into the detail
//          pane one key every 60 ms, as a quick typist does, while the item
//          list shows the new item's row with the title as typed: per key, the
//          time until the row shows it and the longest GUI stall before the
//          next key; then Escape drops the item: the time until its row is
//          gone and the longest GUI stall in the 400 ms after the key.
//
// Beside each, in the same run, the same work done by the parts alone:
//  unlock  the store unlocked by itself (key derivation, then reading,
//          decrypting and parsing the records), and also the record files read,
//          decrypted and parsed one step at a time; the rows and search texts
//          built (VHRowIndex), listed and sorted (and, alone, the rows that
//          sort first found for the first screen), the changes worked out, and
//          put into a bare list model and view with the window's cells.
//  search  the index searched, the hits sorted, and the changes from the full
//          list to the hits put into the bare list.
//
// Medians over the runs; each unlock run starts a new window on a new store, as
// a start of the program would.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" taskset -c 2-7 bench_window --items 10000 --runs 3
//   (--folder DIR keeps the package there and uses it again on the next run;
//   --first-screen 0 has the list fill in one step, to compare)
#include "BareItemList.h"
#include "Defaults.h"
#include "FolderOfType.h"
#include "ShellServiceSet.h"
#include "StallMeter.h"
#include "VHBroadcasterWindow.h"
#include "VHCrypto.h"
#include "VHDetailPresenter.h"
#include "VHDetailView.h"
#include "VHDatabase.h"
#include "VHFakeClipboard.h"
#include "VHItemListModel.h"
#include "VHItemDetailView.h"
#include "VHItemListPresenter.h"
#include "VHItemView.h"
#include "VHLoginItem.h"
#include "VHLockView.h"
#include "VHPackagePaths.h"
#include "VHRowIndex.h"
#include "VHRowOrder.h"
#include "VHRowSelection.h"
#include "VHSettingsKeys.h"
#include "VHSidebarView.h"
#include "VHSplitView.h"
#include "VHStoreLocations.h"
#include "VHTypes.h"
#include "VHWindow.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace {

const QString password = QStringLiteral("bench window");
const QString needle = QStringLiteral("zephyr");
constexpr int Every = 100;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double maxOf(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

class BenchLoginItem final : public VHLoginItem
{
public:
    bool setEnabled(bool, QString *) override { return true; }
};

VHDatabase::Environment environmentIn(const QString &root, VHCrypto &crypto)
{
    VHDatabase::Environment environment;
    environment.sharedContainer = root + QStringLiteral("/container");
    environment.crypto = &crypto;
    return environment;
}

// A package of `items` web logins in `folder`; answers the uuid of the folder
// that holds them.
QString makePackage(const QString &folder, const QString &root, int items)
{
    VHCrypto crypto;
    VHDatabase store(environmentIn(root + QStringLiteral("/maker"), crypto));
    store.setStorageType(VHDatabaseStorageTypeDropbox);
    store.setStorageURL(folder);
    VHError error;
    if (QFile::exists(VHPackagePaths::configFile(VHStoreLocations::packageInFolder(folder)))) {
        store.setPassword(password);
        QElapsedTimer waited;
        waited.start();
        while ((store.state() != VHDatabaseStateLoaded || store.busy()) && waited.elapsed() < 600000)
            QThread::msleep(10);
    } else {
        QDir().mkpath(folder);
        if (!store.setupDefaultDatabaseWithPassword(password, &error)) {
            std::fprintf(stderr, "bench_window: %s\n", qPrintable(error.toString()));
            return {};
        }
    }
    const VHItemPtr logins = folderOfType(store, VHFolderTypeWebLogins);
    if (!logins)
        return {};
    qsizetype present = 0;
    {
        std::lock_guard locked(store);
        present = logins->childItems().size();
    }
    if (present >= items)
        return logins->uuid();
    QElapsedTimer timer;
    timer.start();
    VHItemList batch;
    for (int i = int(present); i < items; ++i) {
        const QString title = i % Every == 0 ? QStringLiteral("Zephyr %1").arg(i) : QStringLiteral("Login %1").arg(i);
        VHItemPtr item = VHItem::itemWithTitle(title, VHItemTypeWebLogin);
        item->setField(QStringLiteral("username"), QStringLiteral("user%1@example.com").arg(i));
        item->setField(QStringLiteral("password"), QStringLiteral("Secret-%1-pass").arg(i * 7919));
        item->setField(QStringLiteral("url"), QStringLiteral("https://site%1.example.invalid/login").arg(i));
        item->setParentItem(logins);
        batch.append(item);
        if (batch.size() == 1000 || i + 1 == items) {
            if (!store.saveItems(batch, &error)) {
                std::fprintf(stderr, "bench_window: %s\n", qPrintable(error.toString()));
                return {};
            }
            batch.clear();
        }
    }
    std::printf("made %d logins in %.1f s\n", items, timer.elapsed() / 1000.0);
    return logins->uuid();
}

// The window, with what the program passes it (doubles where the program
// would reach the desktop, the helper or the network), showing the package in
// `folder` with its web logins selected.
struct Shell : ShellServiceSet
{
    Shell(const QString &root, const QString &folder, const QString &loginsUuid)
    {
        open({.root = root,
              .loginItem = std::make_unique<BenchLoginItem>(),
              .helperSocket = root + QStringLiteral("/no-helper"),
              .clipboard = std::make_unique<VHFakeClipboard>()});
        defaults->setValue(QStringLiteral("StorageType"), 3);
        defaults->setValue(QStringLiteral("StorageURL"), folder);
        defaults->setValue(VHSettingsKeys::SelectedSidebarItem, loginsUuid);
        window = std::make_unique<VHWindow>(services());
    }

    std::unique_ptr<VHWindow> window;
};

void press(QWidget *widget, int key, const QString &text = {})
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &up);
}

bool allHits(const VHRowListModel &model, int hits)
{
    if (model.rowCount() != hits)
        return false;
    for (const VHItemRow &row : model.rows()) {
        if (!row.title().startsWith(u"Zephyr"))
            return false;
    }
    return true;
}

struct WindowFigures
{
    std::vector<double> keyDerived, loaded, firstRows, firstScreen, allRows, transition, unlockStall, unlockStallEnd,
        unlockStallOwn;
    std::vector<double> search, searchStall;
    std::vector<double> titleShown, titleStall; // per key typed into a new item's title
    std::vector<double> dropShown, dropStall;   // the new item dropped with Escape
    std::vector<double> unlockApply, searchApply; // the longest refill put in
    std::vector<double> unlockLockHeld;           // the store's lock, the longest hold
};

// New Item in the list shown, then a title typed into the detail pane one key
// at a time; the new item is dropped again at the end.
bool typeNewItemTitle(VHWindow &window, WindowFigures &figures)
{
    VHDetailView *detail = window.detailView();
    const VHRowListModel &list = window.itemView()->presenter().model();
    StallMeter meter;
    double stall = 0;
    window.itemView()->addItem();
    if (!meter.run([&] {
            const VHItemPtr shown = detail->item();
            return shown && shown->isNewItem() && window.browseState().editing() && !detail->presenter()->isLoading();
        }, &stall, 30000)) {
        std::fprintf(stderr, "bench_window: the new item did not open for editing\n");
        return false;
    }
    const QString uuid = detail->item()->uuid();
    auto *title = detail->itemDetailView()->findChild<QLineEdit *>(QStringLiteral("detailTitleField"));
    if (!title) {
        std::fprintf(stderr, "bench_window: the detail pane has no title field\n");
        return false;
    }
    title->setFocus();
    title->selectAll();
    const auto rowShows = [&](const QString &text) {
        const int row = list.rowOfUuid(uuid);
        return row >= 0 && list.rowAt(row).title() == text;
    };
    const QString typed = QStringLiteral("allotment society");
    QString expected;
    QElapsedTimer clock;
    for (const QChar c : typed) {
        expected += c;
        clock.start();
        meter.start();
        press(title, c == u' ' ? Qt::Key_Space : Qt::Key_A + (c.unicode() - 'a'), QString(c));
        qint64 shown = -1;
        while (clock.elapsed() < 60 || shown < 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (shown < 0 && rowShows(expected))
                shown = clock.nsecsElapsed();
            if (clock.elapsed() > 10000) {
                std::fprintf(stderr, "bench_window: the row did not show \"%s\"\n", qPrintable(expected));
                return false;
            }
        }
        figures.titleShown.push_back(ms(shown));
        figures.titleStall.push_back(meter.stop());
    }
    // Dropped with Escape: nothing is written, and the next run starts as this
    // one did. Until its row is gone, and the longest stall over the 400 ms
    // after the key, which a refill the drop asks for would fall into.
    clock.start();
    meter.start();
    press(title, Qt::Key_Escape);
    qint64 gone = -1;
    while (clock.elapsed() < 400 || gone < 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (gone < 0 && list.rowOfUuid(uuid) < 0)
            gone = clock.nsecsElapsed();
        if (clock.elapsed() > 30000) {
            std::fprintf(stderr, "bench_window: the dropped item's row stayed\n");
            return false;
        }
    }
    figures.dropShown.push_back(ms(gone));
    figures.dropStall.push_back(meter.stop());
    return true;
}

// One start of the window: unlock, then searches.
bool runWindow(const QString &folder, const QString &loginsUuid, int items, int searches, int firstScreenRows,
               WindowFigures &figures)
{
    QTemporaryDir root;
    Shell shell(root.path(), folder, loginsUuid);
    VHWindow &window = *shell.window;
    window.showWindow();
    window.window()->resize(1100, 800);
    double stall = 0;
    StallMeter meter;
    // A person types the password into a lock screen that shows: the window's
    // first paint and the store's first pass are over before Return.
    const auto lockScreenShown = [&] {
        const QWindow *handle = window.window()->windowHandle();
        return shell.store->state() == VHDatabaseStateLocked && !shell.store->busy() && handle && handle->isExposed();
    };
    if (!meter.run(lockScreenShown, &stall, 30000)) {
        std::fprintf(stderr, "bench_window: the window did not come to its lock screen\n");
        return false;
    }
    meter.run([] { return false; }, &stall, 300);
    auto *field = window.lockView()->findChild<QLineEdit *>(QStringLiteral("passwordField"));
    field->setFocus();
    field->setText(password);
    if (firstScreenRows >= 0)
        window.itemView()->presenter().setFirstScreenRows(firstScreenRows);
    const VHRowListModel &list = window.itemView()->presenter().model();
    // The longest the item list took to put one refill's rows in, on the GUI thread.
    QElapsedTimer applying;
    double longestApply = 0;
    QObject::connect(&window.itemView()->presenter(), &VHItemListPresenter::rowsAboutToBeApplied, &list,
                     [&] { applying.start(); });
    QObject::connect(&window.itemView()->presenter(), &VHItemListPresenter::rowsApplied, &list,
                     [&] { longestApply = std::max(longestApply, ms(applying.nsecsElapsed())); });

    QElapsedTimer clock;
    qint64 keyDerived = -1, loaded = -1, firstRows = -1, allRows = -1, transitionEnd = -1;
    QObject::connect(shell.store.get(), &VHDatabase::stateChanged, shell.store.get(), [&](int state) {
        if (state == VHDatabaseStateUnlocked && keyDerived < 0)
            keyDerived = clock.nsecsElapsed();
        if (state == VHDatabaseStateLoaded && loaded < 0)
            loaded = clock.nsecsElapsed();
    }, Qt::DirectConnection);
    // The rows at the top of the list after each change, until it is complete:
    // the first screen is there from the first change after which they stay
    // what the complete list shows there.
    struct Top
    {
        qint64 at = 0;
        QStringList uuids;
    };
    constexpr int TopRows = 100;
    std::vector<Top> tops;
    const auto look = [&] {
        const bool shown = window.splitView()->isVisible();
        if (shown && firstRows < 0 && list.rowCount() > 0)
            firstRows = clock.nsecsElapsed();
        if (shown && allRows < 0 && list.rowCount() > 0) {
            Top top{clock.nsecsElapsed(), {}};
            for (int row = 0; row < std::min(TopRows, list.rowCount()); ++row)
                top.uuids.append(list.rowAt(row).uuid());
            tops.push_back(std::move(top));
        }
        if (shown && allRows < 0 && list.rowCount() == items)
            allRows = clock.nsecsElapsed();
        if (transitionEnd < 0 && !window.isLocked() && !window.isAnimating())
            transitionEnd = clock.nsecsElapsed();
    };
    QObject::connect(&list, &QAbstractItemModel::rowsInserted, &list, look);
    QObject::connect(&list, &QAbstractItemModel::rowsRemoved, &list, look);
    QObject::connect(&list, &QAbstractItemModel::rowsMoved, &list, look);
    QObject::connect(&list, &QAbstractItemModel::layoutChanged, &list, look);
    QObject::connect(&list, &QAbstractItemModel::modelReset, &list, look);
    shell.store->resetLockStatistics();
    clock.start();
    press(field, Qt::Key_Return, QStringLiteral("\r"));
    if (!meter.run([&] {
            look();
            return allRows >= 0 && transitionEnd >= 0;
        }, &stall)) {
        std::fprintf(stderr, "bench_window: the list did not fill (%d of %d rows)\n", list.rowCount(), items);
        return false;
    }
    figures.keyDerived.push_back(ms(keyDerived));
    figures.loaded.push_back(ms(loaded));
    // As many rows as the view shows at once.
    QListView *view = window.itemView()->tableView();
    const QModelIndex bottom = view->indexAt(QPoint(1, view->viewport()->height() - 1));
    const int screen = std::min(TopRows, bottom.isValid() ? bottom.row() + 1 : list.rowCount());
    const auto screenOf = [screen](const QStringList &uuids) { return uuids.mid(0, screen); };
    qint64 firstScreen = allRows;
    for (auto top = tops.rbegin(); top != tops.rend() && screenOf(top->uuids) == screenOf(tops.back().uuids); ++top)
        firstScreen = top->at;
    figures.firstRows.push_back(ms(firstRows));
    figures.firstScreen.push_back(ms(firstScreen));
    figures.allRows.push_back(ms(allRows));
    figures.transition.push_back(ms(transitionEnd));
    figures.unlockStall.push_back(stall);
    figures.unlockStallEnd.push_back(meter.longestEnd());
    figures.unlockStallOwn.push_back(meter.longestOwn());
    figures.unlockApply.push_back(longestApply);
    figures.unlockLockHeld.push_back(shell.store->maxLockHoldMs());

    QLineEdit *search = window.sidebarView()->searchField();
    const int hits = (items + Every - 1) / Every;
    for (int s = 0; s < searches; ++s) {
        search->setFocus();
        longestApply = 0;
        clock.restart();
        for (const QChar c : needle)
            press(search, Qt::Key_A + (c.unicode() - 'a'), QString(c));
        if (!meter.run([&] { return allHits(list, hits); }, &stall, 60000)) {
            std::fprintf(stderr, "bench_window: the search did not show its %d hits (%d rows)\n", hits,
                         list.rowCount());
            return false;
        }
        figures.search.push_back(ms(clock.nsecsElapsed()));
        figures.searchStall.push_back(stall);
        figures.searchApply.push_back(longestApply);
        search->clear();
        if (!meter.run([&] { return list.rowCount() == items; }, &stall, 60000)) {
            std::fprintf(stderr, "bench_window: the list did not come back after the search\n");
            return false;
        }
    }
    return typeNewItemTitle(window, figures);
}

struct PartFigures
{
    std::vector<double> derive, load;              // the store alone
    std::vector<double> read, decrypt, parse;      // the record files, step by step
    std::vector<double> index, list, changes, apply; // the rows, and a bare list
    std::vector<double> firstScreen;                  // the rows that sort first, found alone
    std::vector<double> search, searchSort, searchChanges, searchApply;
    std::vector<double> loadLockHeld, indexLockHeld; // the store's lock, the longest hold
};

// Puts changes into the bare list and paints it; answers the GUI thread's time.
double applyTo(BareItemList &bare, const VHRowChanges &changes)
{
    QElapsedTimer timer;
    timer.start();
    bare.selection.apply(changes, bare.model.version(), bare.selection.contentEpoch());
    bare.view.viewport()->repaint();
    return ms(timer.nsecsElapsed());
}

bool runParts(const QString &folder, const QString &loginsUuid, int items, PartFigures &figures)
{
    QTemporaryDir root;
    VHCrypto crypto;
    VHDatabase store(environmentIn(root.path(), crypto));
    store.setStorageType(VHDatabaseStorageTypeDropbox);
    store.setStorageURL(folder);
    std::atomic<qint64> derived{-1};
    QElapsedTimer clock;
    QObject::connect(&store, &VHDatabase::stateChanged, &store, [&](int state) {
        if (state == VHDatabaseStateUnlocked)
            derived.store(clock.nsecsElapsed());
    }, Qt::DirectConnection);
    {
        QElapsedTimer waited;
        waited.start();
        while (store.state() != VHDatabaseStateLocked && waited.elapsed() < 30000)
            QThread::msleep(1);
    }
    clock.start();
    store.setPassword(password);
    while ((store.state() != VHDatabaseStateLoaded || store.busy()) && clock.elapsed() < 600000)
        QThread::usleep(200);
    const qint64 loaded = clock.nsecsElapsed();
    figures.derive.push_back(ms(derived.load()));
    figures.load.push_back(ms(loaded - derived.load()));

    // The record files one step at a time, each over all of them in parallel.
    struct File
    {
        QString path;
        QByteArray sealed;
        QByteArray plain;
        VHItemPtr item;
    };
    std::vector<File> files;
    QDirIterator it(VHPackagePaths::defaultFolder(VHStoreLocations::packageInFolder(folder)),
                    {QStringLiteral("*.") + VHPackagePaths::itemExtension()}, QDir::Files,
                    QDirIterator::Subdirectories);
    QElapsedTimer step;
    step.start();
    while (it.hasNext())
        files.push_back({it.next(), {}, {}, nullptr});
    QtConcurrent::blockingMap(files, [](File &f) {
        QFile file(f.path);
        if (file.open(QIODevice::ReadOnly))
            f.sealed = file.readAll();
    });
    figures.read.push_back(ms(step.nsecsElapsed()));
    step.restart();
    QtConcurrent::blockingMap(files, [&store](File &f) {
        f.plain = store.crypto().decryptDataWithMasterPassword(f.sealed, nullptr).value_or(QByteArray());
    });
    figures.decrypt.push_back(ms(step.nsecsElapsed()));
    step.restart();
    QtConcurrent::blockingMap(files, [](File &f) { f.item = VHItem::fromJSON(f.plain); });
    figures.parse.push_back(ms(step.nsecsElapsed()));
    files.clear();

    // The rows.
    VHRowIndex index(store);
    const double loadLockHeld = store.maxLockHoldMs();
    store.resetLockStatistics();
    step.restart();
    const VHRowIndex::ContentsPtr contents = index.contents();
    figures.index.push_back(ms(step.nsecsElapsed()));
    figures.indexLockHeld.push_back(store.maxLockHoldMs());
    figures.loadLockHeld.push_back(loadLockHeld);
    step.restart();
    VHItemRows rows = VHRowIndex::folderItems(*contents, loginsUuid, VHFolderTypeWebLogins);
    const qint64 listed = step.nsecsElapsed();
    QElapsedTimer first;
    first.start();
    const VHItemRows top = VHRowOrder::firstItems(rows, 100, VHSortKey::Title, false);
    figures.firstScreen.push_back(ms(first.nsecsElapsed()));
    step.restart();
    VHRowOrder::sortItems(rows, VHSortKey::Title, false);
    figures.list.push_back(ms(listed + step.nsecsElapsed()));
    if (rows.mid(0, top.size()) != top) {
        std::fprintf(stderr, "bench_window: the first screen is not the top of the sorted list\n");
        return false;
    }
    step.restart();
    const VHRowChanges fill = VHRowChanges::compute({}, true, rows);
    figures.changes.push_back(ms(step.nsecsElapsed()));
    BareItemList bare(700);
    figures.apply.push_back(applyTo(bare, fill));
    if (bare.model.rowCount() != items) {
        std::fprintf(stderr, "bench_window: the bare list holds %d rows, not %d\n", bare.model.rowCount(), items);
        return false;
    }

    // The search over the same index, from the full list to the hits.
    step.restart();
    VHItemRows hits = VHRowIndex::search(*contents, needle).value_or(VHItemRows());
    figures.search.push_back(ms(step.nsecsElapsed()));
    step.restart();
    VHRowOrder::sortItems(hits, VHSortKey::Title, false);
    figures.searchSort.push_back(ms(step.nsecsElapsed()));
    step.restart();
    const VHRowChanges toHits = VHRowChanges::compute(bare.model.rows(), true, hits);
    figures.searchChanges.push_back(ms(step.nsecsElapsed()));
    figures.searchApply.push_back(applyTo(bare, toHits));
    return allHits(bare.model, int(hits.size())) && !hits.isEmpty();
}

void printNewItemFigures(const WindowFigures &window)
{
    std::printf("new item, window: per key typed into its title -> its row shows the title %.1f ms (slowest %.1f "
                "ms); longest GUI stall per key %.1f ms (slowest %.1f ms), of %zu keys\n",
                median(window.titleShown), maxOf(window.titleShown), median(window.titleStall),
                maxOf(window.titleStall), window.titleStall.size());
    std::printf("new item, window: Escape drops it -> its row gone %.1f ms (slowest %.1f ms); longest GUI stall "
                "within 400 ms %.1f ms (slowest %.1f ms)\n",
                median(window.dropShown), maxOf(window.dropShown), median(window.dropStall), maxOf(window.dropStall));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KelvaBench"));
    int items = 10000;
    int runs = 3;
    QString folder;
    QString only; // "window" or "parts": the one alone, for a profiler
    int firstScreenRows = -1; // the list's own unless given
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == u"--items")
            items = args.at(i + 1).toInt();
        else if (args.at(i) == u"--runs")
            runs = args.at(i + 1).toInt();
        else if (args.at(i) == u"--folder")
            folder = args.at(i + 1);
        else if (args.at(i) == u"--only")
            only = args.at(i + 1);
        else if (args.at(i) == u"--first-screen")
            firstScreenRows = args.at(i + 1).toInt();
    }
    QTemporaryDir scratch;
    if (folder.isEmpty())
        folder = scratch.filePath(QStringLiteral("package"));
    const QString loginsUuid = makePackage(folder, scratch.path(), items);
    if (loginsUuid.isEmpty())
        return 1;

    WindowFigures window;
    PartFigures parts;
    // In turns, so that the machine's load falls on both alike.
    for (int run = 0; run < runs; ++run) {
        if ((only != u"window" && !runParts(folder, loginsUuid, items, parts))
            || (only != u"parts" && !runWindow(folder, loginsUuid, items, 3, firstScreenRows, window)))
            return 1;
    }
    if (only == u"window") {
        // The new item's figures alone: what a change to the item list is measured by.
        printNewItemFigures(window);
        return 0;
    }
    if (!only.isEmpty())
        return 0;

    const double partsUnlock = median(parts.derive) + median(parts.load) + median(parts.index) + median(parts.list)
                               + median(parts.changes) + median(parts.apply);
    const double partsSearch =
        median(parts.search) + median(parts.searchSort) + median(parts.searchChanges) + median(parts.searchApply);
    std::printf("%d web logins, %d hits for \"%s\"; medians of %d runs (search: of %zu)\n", items,
                (items + Every - 1) / Every, qPrintable(needle), runs, window.search.size());
    std::printf("unlock, window: Return -> key derived %.0f ms, records loaded %.0f ms, first rows %.0f ms, "
                "first screen of rows %.0f ms, every row %.0f ms, transition over %.0f ms; longest GUI stall %.1f ms "
                "(ending at %.0f ms, %.1f ms of it the GUI thread's own work); the list put its rows in within %.1f ms\n",
                median(window.keyDerived), median(window.loaded), median(window.firstRows), median(window.firstScreen),
                median(window.allRows),
                median(window.transition), median(window.unlockStall), median(window.unlockStallEnd),
                median(window.unlockStallOwn), median(window.unlockApply));
    std::printf("unlock, window: the store's lock was held at most %.1f ms at a time\n", median(window.unlockLockHeld));
    std::printf("unlock, parts:  key derivation %.0f ms + reading, decrypting, parsing %.0f ms + rows and search "
                "texts %.1f ms + listing and sorting %.1f ms + changes %.1f ms + bare list (GUI) %.1f ms = %.0f ms "
                "(window/parts %.2fx)\n",
                median(parts.derive), median(parts.load), median(parts.index), median(parts.list),
                median(parts.changes), median(parts.apply), partsUnlock, median(window.allRows) / partsUnlock);
    std::printf("the first screen alone: the %d rows that sort first found in %.1f ms of the listing and sorting\n",
                100, median(parts.firstScreen));
    std::printf("the store's lock, longest hold: unlocking the store alone %.1f ms, building the rows %.1f ms\n",
                median(parts.loadLockHeld), median(parts.indexLockHeld));
    std::printf("record files alone: read %.0f ms, decrypt %.0f ms, parse %.0f ms\n", median(parts.read),
                median(parts.decrypt), median(parts.parse));
    std::printf("search, window: burst -> hits shown %.1f ms; longest GUI stall %.1f ms; the list put its rows in "
                "within %.1f ms\n",
                median(window.search), median(window.searchStall), median(window.searchApply));
    std::printf("search, parts:  search %.2f ms + sort %.2f ms + changes %.2f ms + bare list (GUI) %.2f ms = %.1f ms "
                "(window/parts %.2fx)\n",
                median(parts.search), median(parts.searchSort), median(parts.searchChanges),
                median(parts.searchApply), partsSearch, median(window.search) / partsSearch);
    printNewItemFigures(window);
    std::fflush(stdout);
    return 0;
}
