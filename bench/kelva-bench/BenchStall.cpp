// How long the store's lock is held, and how long a window's event loop stalls,
// while another program keeps writing to the package.
#include "BenchCommands.h"

#include "BenchStore.h"
#include "FolderOfType.h"
#include "VHTypes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>

namespace {

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// What a list pane shows of one record.
struct Row
{
    QString uuid;
    QString title;
    qint64 modified = 0;
};

// What a build hands to the loop: the rows, and which of them no build held
// before. Finding those is the benchmark's own bookkeeping, not the window's
// work, so the worker does it and the loop only stamps the few it is given.
struct Built
{
    QList<Row> rows;
    QStringList firstShown;
};

// A 1 ms timer on the calling thread's event loop that records how late it
// fires. How late says little on a machine whose other programs take the
// cores; the CPU time the loop's thread spent between two ticks is its own
// work, so both are kept: the longest stall, the thread's CPU time within it,
// and the longest such CPU time anywhere.
class LoopMeter
{
public:
    explicit LoopMeter(QObject *context)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, context, [this] { tick(); });
    }
    void start()
    {
        m_figures = {};
        m_cpuAt = threadCpuNs();
        m_wall.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }

    struct Figures
    {
        qint64 ticks = 0;
        qint64 lateTicks = 0; // over 16 ms late
        double longestStallMs = 0;
        double busyInLongestMs = 0; // the thread's CPU time during the longest stall
        double longestBusyMs = 0;   // the most CPU time the thread spent between two ticks
    };
    Figures figures() const { return m_figures; }

private:
    static qint64 threadCpuNs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    void tick()
    {
        const double late = double(m_wall.nsecsElapsed()) / 1e6 - 1.0;
        const qint64 cpu = threadCpuNs();
        const double busy = double(cpu - m_cpuAt) / 1e6;
        m_wall.start();
        m_cpuAt = cpu;
        Figures &f = m_figures;
        ++f.ticks;
        if (late > 16.0)
            ++f.lateTicks;
        if (late > f.longestStallMs) {
            f.longestStallMs = late;
            f.busyInLongestMs = busy;
        }
        f.longestBusyMs = qMax(f.longestBusyMs, busy);
    }

    QTimer m_timer;
    Figures m_figures;
    QElapsedTimer m_wall;
    qint64 m_cpuAt = 0;
};

} // namespace

// Nanoseconds of the system's monotonic clock, which both programs read alike.
qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The other program: saves one web login every --interval-ms for --seconds,
// printing {"ready":true} once unlocked, {"uuid":...,"committed_ns":...} as each
// save returns, and {"saved":n,"failed":m} at the end.
int runTrickle(const BenchArguments &arguments)
{
    BenchStore store(arguments.value(QStringLiteral("folder")));
    QString reason;
    if (!store.unlock(arguments.value(QStringLiteral("password")), &reason))
        return failWith(reason);
    VHDatabase &database = store.database();
    const VHItemPtr logins = folderOfType(database, VHFolderTypeWebLogins);
    if (!logins)
        return failWith(QStringLiteral("no web logins folder"));
    const qint64 interval = qMax<qint64>(1, arguments.number(QStringLiteral("interval-ms"), 100));
    const qint64 duration = arguments.number(QStringLiteral("seconds"), 10) * 1000;
    printLine(compact({{QStringLiteral("ready"), true}}));
    QElapsedTimer clock;
    clock.start();
    qint64 saved = 0, failed = 0;
    for (qint64 next = 0; next < duration; next += interval) {
        if (const qint64 wait = next - clock.elapsed(); wait > 0)
            QThread::msleep(static_cast<unsigned long>(wait));
        VHItemPtr item = VHItem::itemWithTitle(QStringLiteral("trickle %1").arg(saved + failed), VHItemTypeWebLogin);
        item->setField(QStringLiteral("username"), QStringLiteral("user%1@example.com").arg(saved));
        item->setParentItem(logins);
        VHError error;
        if (database.saveItem(item, &error)) {
            ++saved;
            printLine(compact({{QStringLiteral("uuid"), item->uuid()},
                               {QStringLiteral("committed_ns"), monotonicNs()}}));
        } else {
            ++failed;
        }
    }
    printLine(compact({{QStringLiteral("saved"), saved}, {QStringLiteral("failed"), failed}}));
    return 0;
}

// This program: unlocks, runs a window-like event loop for 2 s with nobody
// writing (the quiet_ figures), then starts `trickle` as the other program and
// runs the loop for its duration. On each `updated` the loop's thread takes the store's lock
// only to copy the folders' child lists; a worker builds rows from the copy and
// hands them back to the loop, which then shows them. As the item list's
// fetcher does, one build runs at a time and the `updated` that come meanwhile
// cost one more. For each of the writer's saves: the delay from its commit to
// the first rows shown that hold it; the worker finds which saves a build
// shows first, so that the loop only notes when.
int runStall(const BenchArguments &arguments)
{
    const QString folder = arguments.value(QStringLiteral("folder"));
    const QString password = arguments.value(QStringLiteral("password"));
    const qint64 seconds = arguments.number(QStringLiteral("seconds"), 10);
    const qint64 interval = arguments.number(QStringLiteral("interval-ms"), 100);

    BenchStore store(folder);
    VHDatabase &database = store.database();
    QElapsedTimer clock;
    clock.start();
    QString reason;
    if (!store.unlock(password, &reason))
        return failWith(reason);
    const double unlockMs = double(clock.nsecsElapsed()) / 1e6;
    qint64 itemsBefore = 0;
    {
        std::lock_guard locked(database);
        itemsBefore = database.itemCount();
    }

    // The same loop with nobody writing, in the same run: what the machine
    // alone makes of it.
    QObject context;
    LoopMeter meter(&context);
    meter.start();
    QTimer::singleShot(2000, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    meter.stop();
    const LoopMeter::Figures quiet = meter.figures();

    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("trickle"), QStringLiteral("--folder"), folder, QStringLiteral("--password"), password,
                  QStringLiteral("--seconds"), QString::number(seconds), QStringLiteral("--interval-ms"),
                  QString::number(interval)});
    if (!writer.waitForStarted(10000))
        return failWith(QStringLiteral("the writer did not start"));
    while (!writer.canReadLine()) {
        if (!writer.waitForReadyRead(300000))
            return failWith(QStringLiteral("the writer did not get ready"));
    }
    (void)writer.readLine();

    // Passes and how long each read and merge took, as the update thread sees them.
    std::mutex passMutex;
    qint64 passes = 0;
    double longestPassMs = 0;
    QElapsedTimer passClock;
    QObject::connect(&database, &VHDatabase::stateChanged, &database, [&](int state) {
        std::lock_guard guard(passMutex);
        if (state == VHDatabaseStateLoading) {
            passClock.start();
        } else if (state == VHDatabaseStateLoaded && passClock.isValid()) {
            ++passes;
            longestPassMs = qMax(longestPassMs, double(passClock.nsecsElapsed()) / 1e6);
        }
    }, Qt::DirectConnection);

    qint64 refreshes = 0;
    double longestCopyMs = 0;
    double longestShowMs = 0;
    QHash<QString, qint64> shownAt; // uuid -> monotonic ns of the first rows holding it
    // Every uuid a build has held: only the worker reads and writes it, and
    // one build runs at a time.
    QSet<QString> built;
    QList<Row> onShow; // the rows on show
    {
        // The records from before the writer starts are no write to follow.
        std::lock_guard locked(database);
        for (const VHItemPtr &f : database.folderItems()) {
            for (const VHItemPtr &item : f->childItems())
                built.insert(item->uuid());
        }
    }
    bool building = false;
    bool again = false;
    QFutureWatcher<Built> rows;
    const auto refresh = [&] {
        if (building) {
            again = true;
            return;
        }
        building = true;
        QElapsedTimer copy;
        copy.start();
        QList<VHItemList> lists;
        {
            std::lock_guard locked(database);
            for (const VHItemPtr &f : database.folderItems())
                lists.append(f->childItems());
        }
        longestCopyMs = qMax(longestCopyMs, double(copy.nsecsElapsed()) / 1e6);
        ++refreshes;
        rows.setFuture(QtConcurrent::run([lists, &built] {
            Built result;
            for (const VHItemList &list : lists) {
                for (const VHItemPtr &item : list) {
                    result.rows.append({item->uuid(), item->title(), item->dateModified()});
                    if (!built.contains(item->uuid())) {
                        built.insert(item->uuid());
                        result.firstShown.append(item->uuid());
                    }
                }
            }
            return result;
        }));
    };
    QObject::connect(&rows, &QFutureWatcher<Built>::finished, &context, [&] {
        QElapsedTimer show;
        show.start();
        const qint64 now = monotonicNs();
        const Built result = rows.result();
        for (const QString &uuid : result.firstShown)
            shownAt.insert(uuid, now);
        onShow = result.rows;
        longestShowMs = qMax(longestShowMs, double(show.nsecsElapsed()) / 1e6);
        building = false;
        if (std::exchange(again, false))
            refresh();
    });
    QObject::connect(&database, &VHDatabase::updated, &context, refresh, Qt::QueuedConnection);

    database.resetLockStatistics();
    QObject::connect(&writer, &QProcess::finished, &context, [] {
        // Time for the passes the last saves start.
        QTimer::singleShot(3000, QCoreApplication::instance(), &QCoreApplication::quit);
    });
    meter.start();
    QCoreApplication::exec();
    meter.stop();
    rows.waitForFinished();

    qint64 saved = -1;
    QList<double> delays; // ms from each save's commit to the rows that showed it
    qint64 neverShown = 0;
    for (const QByteArray &line : writer.readAll().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.contains(QStringLiteral("saved")))
            saved = object.value(QStringLiteral("saved")).toInteger();
        if (object.contains(QStringLiteral("committed_ns"))) {
            const auto shown = shownAt.constFind(object.value(QStringLiteral("uuid")).toString());
            if (shown == shownAt.cend())
                ++neverShown;
            else
                delays.append(double(*shown - object.value(QStringLiteral("committed_ns")).toInteger()) / 1e6);
        }
    }
    std::sort(delays.begin(), delays.end());
    const double medianDelay = delays.isEmpty() ? -1 : delays.at(delays.size() / 2);
    const double maxDelay = delays.isEmpty() ? -1 : delays.last();
    while (database.busy())
        QThread::msleep(10);
    qint64 itemsAfter = 0;
    {
        std::lock_guard locked(database);
        itemsAfter = database.itemCount();
    }
    const LoopMeter::Figures busy = meter.figures();
    std::lock_guard guard(passMutex);
    printLine(compact({{QStringLiteral("records"), itemsBefore},
                       {QStringLiteral("unlock_ms"), unlockMs},
                       {QStringLiteral("writer_saves"), saved},
                       {QStringLiteral("records_after"), itemsAfter},
                       {QStringLiteral("passes"), passes},
                       {QStringLiteral("longest_pass_ms"), longestPassMs},
                       {QStringLiteral("refreshes"), refreshes},
                       {QStringLiteral("write_to_row_median_ms"), medianDelay},
                       {QStringLiteral("write_to_row_max_ms"), maxDelay},
                       {QStringLiteral("writes_never_shown"), neverShown},
                       {QStringLiteral("longest_gui_show_ms"), longestShowMs},
                       {QStringLiteral("max_lock_hold_ms"), database.maxLockHoldMs()},
                       {QStringLiteral("longest_gui_copy_ms"), longestCopyMs},
                       {QStringLiteral("ticks"), busy.ticks},
                       {QStringLiteral("ticks_over_16ms"), busy.lateTicks},
                       {QStringLiteral("max_stall_ms"), busy.longestStallMs},
                       {QStringLiteral("max_stall_busy_ms"), busy.busyInLongestMs},
                       {QStringLiteral("max_busy_ms"), busy.longestBusyMs},
                       {QStringLiteral("quiet_ticks_over_16ms"), quiet.lateTicks},
                       {QStringLiteral("quiet_max_stall_ms"), quiet.longestStallMs},
                       {QStringLiteral("quiet_max_busy_ms"), quiet.longestBusyMs}}));
    return 0;
}
