/*
 * Fills, edits, dumps, watches and times an item store on disk, one function per command. Each
 * command takes its settings from the parsed arguments and returns 0, or 1 by way of failWith,
 * which writes the reason to stderr. Results go to stdout one line at a time, nearly always as a
 * compact JSON object, so a script can read them as they come. All but the floor measurement work
 * through a BenchStore and hold the database's lock while they walk or change its items; the floor
 * measurement reads the package's files directly.
 */
#include "BenchCommands.h"

#include "BenchStore.h"
#include "VHConfigFile.h"
#include "VHCrypto.h"
#include "VHItemDescriptor.h"
#include "VHPackagePaths.h"
#include "VHStoreLocations.h"
#include "VHUtils.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <cstdio>
#include <mutex>
#include <sys/resource.h>

namespace {

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The peak covers the whole life of the process and never falls, so in a repeated load each
// round's figure includes the rounds before it.
long peakRssKb()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Draws one number per character, so for a given seed the result depends on every draw made before
// it. The alphabet leaves out l, I, O, 0 and 1, which are easily confused when read.
QString randomText(QRandomGenerator &random, int length)
{
    static const QString alphabet = QStringLiteral("abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString text;
    for (int i = 0; i < length; ++i)
        text += alphabet.at(random.bounded(int(alphabet.size())));
    return text;
}

QJsonValue valueForRow(const VHRowDescriptor &row, QRandomGenerator &random, int n)
{
    switch (row.type()) {
    case VHRowTypePassword:
        return randomText(random, 20);
    case VHRowTypeURL:
        return QStringLiteral("https://site%1.example.com/login").arg(n);
    case VHRowTypeEmail:
        return QStringLiteral("user%1@example.com").arg(n);
    case VHRowTypeNumber:
    case VHRowTypePhone:
        // The bound is exclusive, so this gives the text "0" to "99999999" without leading zeros,
        // stored as a string and not as a JSON number.
        return QString::number(random.bounded(100000000));
    case VHRowTypeCheckbox:
        return random.bounded(2) == 1;
    case VHRowTypeNote:
        return QString(QStringLiteral("Note %1: ").arg(n) + randomText(random, 60));
    case VHRowTypeGroupHeader:
        return QJsonValue();
    default:
        return randomText(random, 10);
    }
}

// The first folder of each folder type, in the store's folder order.
QHash<qint64, VHItemPtr> firstFolders(VHDatabase &database)
{
    QHash<qint64, VHItemPtr> folders;
    // Both callers hold the database's lock during this walk.
    for (const VHItemPtr &folder : database.folderItems()) {
        if (!folders.contains(folder->type()))
            folders.insert(folder->type(), folder);
    }
    return folders;
}

// Adds the parent's uuid to the item's own dictionary, so that a flat list of lines still
// describes the tree. A folder is passed without a parent and gets a JSON null there.
QJsonObject recordLine(const VHItemPtr &item, const VHItemPtr &parent)
{
    QJsonObject line = item->toDictionary();
    line.insert(QStringLiteral("parent"), parent ? QJsonValue(parent->uuid()) : QJsonValue());
    return line;
}

} // namespace

// Text that is not entirely a whole number gives the fallback and no error: "5k" counts as not
// given.
qint64 BenchArguments::number(const QString &name, qint64 fallback) const
{
    bool ok = false;
    const qint64 n = value(name).toLongLong(&ok);
    return ok ? n : fallback;
}

// Returns 1 so that a command can report and leave in a single return statement.
int failWith(const QString &message)
{
    QTextStream(stderr) << "kelva-bench: " << message << Qt::endl;
    return 1;
}

// Flushes after each line, so a reader on a pipe sees it at once and a line already printed
// survives if the process is killed.
void printLine(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Creates a new store and fills it with generated items, saved in batches. The same seed, count
// and type give the same field values again, as long as the order of the random draws is kept.
int runCreate(const BenchArguments &arguments)
{
    const QString folder = arguments.value(QStringLiteral("folder"));
    const qint64 count = arguments.number(QStringLiteral("items"), 0);
    const bool progress = arguments.number(QStringLiteral("progress"), 0) != 0;
    QRandomGenerator random(quint32(arguments.number(QStringLiteral("seed"), 1)));
    if (!QDir().mkpath(folder))
        return failWith(QStringLiteral("cannot make %1").arg(folder));
    // Started before the store is opened, so the final figure includes creating the database as
    // well as generating and saving the items.
    QElapsedTimer timer;
    timer.start();
    BenchStore store(folder);
    VHDatabase &database = store.database();
    VHError error;
    if (!database.setupDefaultDatabaseWithPassword(arguments.value(QStringLiteral("password")), &error))
        return failWith(error.toString());

    // Held until the function returns, because the folder pointers found next are used as parents
    // for every item.
    std::lock_guard locked(database);
    const QHash<qint64, VHItemPtr> folders = firstFolders(database);
    // Every type in turn, or only --type (1001 fills a store with web logins).
    const qint64 onlyType = arguments.number(QStringLiteral("type"), 0);
    QList<const VHItemDescriptor *> types;
    for (const VHItemDescriptor *descriptor : VHItemDescriptor::itemDescriptors()) {
        // A type whose folder the store lacks is left out, since its items would have no parent.
        if (folders.contains(descriptor->folderType()) && (onlyType == 0 || descriptor->type() == onlyType))
            types.append(descriptor);
    }
    // Also keeps the n % types.size() below from dividing by zero.
    if (types.isEmpty())
        return failWith(QStringLiteral("no folder for type %1").arg(onlyType));
    VHItemList batch;
    for (qint64 n = 0; n < count; ++n) {
        // Takes the types in rotation: with three types, items 0 to 4 get types 0, 1, 2, 0, 1.
        const VHItemDescriptor *descriptor = types.at(int(n % types.size()));
        VHItemPtr item = VHItem::itemWithTitle(QStringLiteral("%1 %2").arg(descriptor->label()).arg(n),
                                               descriptor->type());
        for (const VHRowDescriptor &row : descriptor->rows()) {
            const QJsonValue value = valueForRow(row, random, int(n));
            if (!value.isNull())
                item->setField(row.key(), value);
        }
        item->setParentItem(folders.value(descriptor->folderType()));
        batch.append(item);
        // The second test saves the last, partly filled batch. A count of 1200 saves after n =
        // 499, 999 and 1199, in batches of 500, 500 and 200.
        if (batch.size() == 500 || n + 1 == count) {
            if (!database.saveItems(batch, &error))
                return failWith(error.toString());
            batch.clear();
            // For the crash test: how many items are reported saved so far.
            if (progress)
                printLine(compact({{QStringLiteral("saved"), n + 1}}));
        }
    }
    printLine(compact({{QStringLiteral("items"), count}, {QStringLiteral("ms"), timer.elapsed()}}));
    return 0;
}

// Reads one JSON object per line from stdin and saves each as an item under the first folder of
// the type its "folder" number names. The first bad line or failed save ends the run, and the
// items saved before it stay in the store.
int runAdd(const BenchArguments &arguments)
{
    BenchStore store(arguments.value(QStringLiteral("folder")));
    QString reason;
    if (!store.unlock(arguments.value(QStringLiteral("password")), &reason))
        return failWith(reason);
    VHDatabase &database = store.database();
    // With --timing, the saves' own time is printed at the end instead of each uuid.
    const bool timing = arguments.number(QStringLiteral("timing"), 0) != 0;
    QElapsedTimer timer;
    timer.start();
    qint64 savingNs = 0;
    qint64 saves = 0;
    QTextStream input(stdin);
    QString line;
    while (input.readLineInto(&line)) {
        if (line.trimmed().isEmpty())
            continue;
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &parseError);
        if (!document.isObject())
            return failWith(QStringLiteral("not a JSON object: %1").arg(parseError.errorString()));
        const QJsonObject object = document.object();
        VHItemPtr item = VHItem::create();
        item->updateFromDictionary(object);
        // With a uuid the save replaces that item: an edit made by this program.
        if (const QString uuid = object.value(QStringLiteral("uuid")).toString(); !uuid.isEmpty())
            item->setUuid(uuid);
        // One clock reading serves both dates, so an item given neither gets equal ones. A date
        // present in the input is left alone.
        const qint64 now = VHItem::now();
        if (!object.contains(QStringLiteral("dateCreated")))
            item->setDateCreated(now);
        if (!object.contains(QStringLiteral("dateModified")))
            item->setDateModified(now);
        // A save as the window makes one: the folder looked up, then the item saved.
        const qint64 start = timer.nsecsElapsed();
        // The clock is already running, so waiting for the lock counts as saving time. The lock
        // ends with this pass of the loop and is not held while waiting for more input.
        std::lock_guard locked(database);
        // A missing or non-numeric "folder" becomes 0 and is looked up as type 0.
        const VHItemPtr folder = firstFolders(database).value(object.value(QStringLiteral("folder")).toInteger());
        if (!folder)
            return failWith(QStringLiteral("no folder of type %1").arg(object.value(QStringLiteral("folder")).toInteger()));
        item->setParentItem(folder);
        VHError error;
        if (!database.saveItem(item, &error))
            return failWith(error.toString());
        savingNs += timer.nsecsElapsed() - start;
        ++saves;
        if (!timing)
            printLine(item->uuid().toUtf8());
    }
    // Four saves taking 10,000,000 ns in total print 2.5 ms per save. With no input the figure is
    // 0.0, which avoids dividing by zero.
    if (timing)
        printLine(compact({{QStringLiteral("saves"), saves},
                           {QStringLiteral("ms_per_save"), saves ? double(savingNs) / 1e6 / double(saves) : 0.0}}));
    return 0;
}

// Prints each folder, its items and their attachments, with a parent always ahead of its children.
// The lock is held throughout, so the lines show a single state of the store.
int runDump(const BenchArguments &arguments)
{
    BenchStore store(arguments.value(QStringLiteral("folder")));
    QString reason;
    if (!store.unlock(arguments.value(QStringLiteral("password")), &reason))
        return failWith(reason);
    VHDatabase &database = store.database();
    std::lock_guard locked(database);
    for (const VHItemPtr &folder : database.folderItems()) {
        printLine(compact(recordLine(folder, nullptr)));
        for (const VHItemPtr &item : folder->childItems()) {
            printLine(compact(recordLine(item, folder)));
            for (const VHItemPtr &attachment : item->childItems())
                printLine(compact(recordLine(attachment, item)));
        }
    }
    return 0;
}

int runWatch(const BenchArguments &arguments)
{
    BenchStore store(arguments.value(QStringLiteral("folder")));
    VHDatabase &database = store.database();
    // Connected before the unlock so that updates from the first load are reported too. The
    // connection is direct because this thread later sleeps without an event loop and could not
    // deliver queued calls; the handler therefore runs on whichever thread emits the signal and
    // takes the lock itself.
    QObject::connect(&database, &VHDatabase::updated, &database, [&database] {
        std::lock_guard locked(database);
        qint64 items = 0;
        for (const VHItemPtr &folder : database.folderItems())
            items += folder->childItems().size();
        const VHUpdatePass::Statistics passes = database.passStatistics();
        printLine(compact({{QStringLiteral("t_ms"), QDateTime::currentMSecsSinceEpoch()},
                           {QStringLiteral("items"), items},
                           {QStringLiteral("passes"), qint64(passes.passes)},
                           {QStringLiteral("full_loads"), qint64(passes.fullLoads)},
                           {QStringLiteral("files_read"), qint64(passes.filesRead)}}));
    }, Qt::DirectConnection);
    // For acceptance tests: every state the store takes, too.
    if (arguments.number(QStringLiteral("states"), 0) != 0) {
        QObject::connect(&database, &VHDatabase::stateChanged, &database, [](int state) {
            printLine(compact({{QStringLiteral("t_ms"), QDateTime::currentMSecsSinceEpoch()},
                               {QStringLiteral("state"), state}}));
        }, Qt::DirectConnection);
    }
    QString reason;
    if (!store.unlock(arguments.value(QStringLiteral("password")), &reason))
        return failWith(reason);
    // Keeps the store open for the given time, 10 seconds by default, while the handlers print
    // from other threads.
    QThread::msleep(static_cast<unsigned long>(arguments.number(QStringLiteral("seconds"), 10) * 1000));
    return 0;
}

int runLoad(const BenchArguments &arguments)
{
    // Zero or a negative number still gives one round.
    const qint64 repeat = qMax<qint64>(1, arguments.number(QStringLiteral("repeat"), 1));
    for (qint64 r = 0; r < repeat; ++r) {
        BenchStore store(arguments.value(QStringLiteral("folder")));
        VHDatabase &database = store.database();
        QElapsedTimer timer;
        // Guards the three times below, since the direct connection runs the handler on the
        // emitting thread. Each stays at -1 until its state is seen, and a state seen twice keeps
        // the later time.
        std::mutex mutex;
        qint64 unlocked = -1, loadingStarted = -1, loaded = -1;
        QObject::connect(&database, &VHDatabase::stateChanged, &database, [&](int state) {
            std::lock_guard guard(mutex);
            if (state == VHDatabaseStateUnlocked)
                unlocked = timer.nsecsElapsed();
            else if (state == VHDatabaseStateLoading)
                loadingStarted = timer.nsecsElapsed();
            else if (state == VHDatabaseStateLoaded)
                loaded = timer.nsecsElapsed();
        }, Qt::DirectConnection);
        timer.start();
        QString reason;
        if (!store.unlock(arguments.value(QStringLiteral("password")), &reason))
            return failWith(reason);
        std::lock_guard locked(database);
        qint64 items = 0;
        for (const VHItemPtr &folder : database.folderItems())
            items += folder->childItems().size();
        // Taken after the database's lock; keep this order if more locking is added.
        std::lock_guard guard(mutex);
        // Unlocking is measured from the timer's start, loading between its two states: Loading at
        // 120 ms and Loaded at 450 ms give a load_ms of 330.
        printLine(compact({{QStringLiteral("items"), items},
                           {QStringLiteral("unlock_ms"), double(unlocked) / 1e6},
                           {QStringLiteral("load_ms"), double(loaded - loadingStarted) / 1e6},
                           {QStringLiteral("max_lock_hold_ms"), database.maxLockHoldMs()},
                           {QStringLiteral("peak_rss_kb"), qint64(peakRssKb())}}));
    }
    return 0;
}

// The least any loader must do: read, decrypt and parse every item file, with
// none of the store's rules, tree or bookkeeping. Measured on one thread and on
// all cores.
int runFloor(const BenchArguments &arguments)
{
    const QString package = VHStoreLocations::packageInFolder(arguments.value(QStringLiteral("folder")));
    QFile configFile(VHPackagePaths::configFile(package));
    if (!configFile.open(QIODevice::ReadOnly))
        return failWith(QStringLiteral("no database in the folder"));
    const auto configuration = VHConfigFile::decode(configFile.readAll());
    VHCrypto crypto;
    // The configuration is tested first, as it is dereferenced for the password check.
    if (!configuration || !crypto.setPassword(arguments.value(QStringLiteral("password")), *configuration))
        return failWith(QStringLiteral("wrong password"));

    QElapsedTimer timer;
    timer.start();
    // The paths are gathered and timed first, so that walking the folders is not part of either
    // floor figure.
    QStringList files;
    QDirIterator it(VHPackagePaths::defaultFolder(package), {QStringLiteral("*.item")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    const qint64 listMs = timer.elapsed();

    // Gives false for a file that cannot be opened, decrypted or parsed. The parallel pass shares
    // this one crypto object between threads, so decrypting must stay free of unguarded changes to
    // it.
    const auto loadOne = [&crypto](const QString &path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const auto plain = crypto.decryptDataWithMasterPassword(file.readAll());
        return plain && VHItem::fromJSON(*plain) != nullptr;
    };
    timer.restart();
    qint64 parsed = 0;
    // Only this pass counts the parsed files. It runs first, so the parallel pass may find the
    // files already in the system's cache.
    for (const QString &path : std::as_const(files))
        parsed += loadOne(path) ? 1 : 0;
    const double serialMs = double(timer.nsecsElapsed()) / 1e6;

    timer.restart();
    // Returns once every file is done, so the time covers the whole list. The results are dropped,
    // which spares the threads a shared counter.
    QtConcurrent::blockingMap(files, [&loadOne](const QString &path) { (void)loadOne(path); });
    const double parallelMs = double(timer.nsecsElapsed()) / 1e6;

    printLine(compact({{QStringLiteral("files"), qint64(files.size())},
                       {QStringLiteral("parsed"), parsed},
                       {QStringLiteral("list_ms"), listMs},
                       {QStringLiteral("floor_ms"), serialMs},
                       {QStringLiteral("floor_parallel_ms"), parallelMs},
                       {QStringLiteral("threads"), QThread::idealThreadCount()}}));
    return 0;
}
