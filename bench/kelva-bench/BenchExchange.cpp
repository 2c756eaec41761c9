// kelva-bench import, export and albums: the importers and the exporter
// through the real store, with the figures the exchange benchmarks report.
#include "BenchCommands.h"
#include "BenchStore.h"
#include "FolderOfType.h"
#include "VH1PasswordImporter.h"
#include "VHAttachmentStore.h"
#include "VHKelvaExporter.h"
#include "VHKelvaImporter.h"
#include "VHLastPassImporter.h"
#include "VHPrivateFolder.h"
#include "VHTypes.h"
#include "VHUtils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <memory>
#include <sys/resource.h>

namespace {

// The figure is the process's high-water mark, which never falls. What it reports after an import
// or export therefore also covers the unlock that came before. Linux counts it in kilobytes, the
// unit named by the peak_rss_kb key.
long peakRss()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void printObject(const QJsonObject &object)
{
    // Compact form has no line breaks, which keeps each object on the single line that readers of
    // the output expect.
    printLine(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Matches the format name exactly, case included. An unknown name, or the empty string from a
// missing --format, gives null, which runImport must check before using the result.
std::unique_ptr<VHDatabaseImporter> importerFor(const QString &format)
{
    if (format == u"kelva")
        return std::make_unique<VHKelvaImporter>();
    if (format == u"lastpass")
        return std::make_unique<VHLastPassImporter>();
    if (format == u"1password")
        return std::make_unique<VH1PasswordImporter>();
    return nullptr;
}

} // namespace

int runImport(const BenchArguments &arguments)
{
    // The format and the file count are checked before the store is opened, so a bad command line
    // fails without the cost of an unlock.
    const std::unique_ptr<VHDatabaseImporter> importer = importerFor(arguments.value(QStringLiteral("format")));
    if (!importer)
        return failWith(QStringLiteral("--format must be kelva, lastpass or 1password"));
    if (arguments.files.size() != 1)
        return failWith(QStringLiteral("usage: kelva-bench import --folder DIR --password PW --format F FILE"));
    BenchStore store(arguments.value(QStringLiteral("folder")));
    QString reason;
    if (!store.unlock(arguments.value(QStringLiteral("password")), &reason))
        return failWith(reason);
    VHDatabase &database = store.database();
    // Reset only after the unlock, and with the timer started next, so that max_lock_hold_ms and
    // ms describe the import alone.
    database.resetLockStatistics();
    QElapsedTimer timer;
    timer.start();
    VHError error;
    const std::optional<VHImportOutcome> outcome = importer->importFile(database, arguments.files.first(), &error);
    // Read before the outcome is examined, which keeps building and printing the JSON out of the
    // measured time.
    const qint64 ms = timer.elapsed();
    if (!outcome)
        return failWith(error.toString());
    // Skipped and incomplete records are figures here, not errors: the exit code is still 0 when
    // some were left out. Only a missing outcome makes the command fail.
    printObject({{QStringLiteral("imported"), outcome->imported},
                 {QStringLiteral("skipped"), outcome->skipped},
                 {QStringLiteral("skip_reasons"), QJsonArray::fromStringList(outcome->skipReasons)},
                 {QStringLiteral("incomplete"), outcome->incomplete},
                 {QStringLiteral("incomplete_reasons"), QJsonArray::fromStringList(outcome->incompleteReasons)},
                 {QStringLiteral("attachments"), outcome->attachments},
                 {QStringLiteral("folders"), outcome->folders},
                 {QStringLiteral("ms"), ms},
                 {QStringLiteral("max_lock_hold_ms"), database.maxLockHoldMs()},
                 {QStringLiteral("peak_rss_kb"), qint64(peakRss())}});
    return 0;
}

int runExport(const BenchArguments &arguments)
{
    const QString out = arguments.value(QStringLiteral("out"));
    const QString outFolder = arguments.value(QStringLiteral("out-folder"));
    // The two sides are equal when both options are missing and when both are given, and either
    // case is refused. With --out a.klvexp alone the test is false == true, so the export goes on.
    if (out.isEmpty() == outFolder.isEmpty())
        return failWith(QStringLiteral("give one of --out FILE.klvexp and --out-folder DIR"));
    BenchStore store(arguments.value(QStringLiteral("folder")));
    QString reason;
    if (!store.unlock(arguments.value(QStringLiteral("password")), &reason))
        return failWith(reason);
    VHDatabase &database = store.database();
    database.resetLockStatistics();
    QElapsedTimer timer;
    timer.start();
    VHError error;
    VHKelvaExporter exporter(database);
    // Exactly one target is set by now, so an empty --out means that --out-folder was given.
    const std::optional<VHExportOutcome> outcome
        = out.isEmpty() ? exporter.exportFolder(outFolder, nullptr, &error) : exporter.exportArchive(out, &error);
    const qint64 ms = timer.elapsed();
    if (!outcome)
        return failWith(error.toString());
    // Attachments that could not be exported are counted under "failed", and the command still
    // answers 0.
    printObject({{QStringLiteral("path"), outcome->path},
                 {QStringLiteral("folders"), outcome->folders},
                 {QStringLiteral("items"), outcome->items},
                 {QStringLiteral("attachments"), outcome->attachments},
                 {QStringLiteral("failed"), outcome->failedAttachments},
                 {QStringLiteral("ms"), ms},
                 {QStringLiteral("max_lock_hold_ms"), database.maxLockHoldMs()},
                 {QStringLiteral("peak_rss_kb"), qint64(peakRss())}});
    return 0;
}

int runAlbums(const BenchArguments &arguments)
{
    // With no options this makes 10 attachments of 1 << 20 = 1048576 bytes each, all in one album.
    const qint64 count = arguments.number(QStringLiteral("count"), 10);
    const qint64 size = arguments.number(QStringLiteral("size"), 1 << 20);
    // At least 1, because the loop takes n % perAlbum and a zero would divide by zero.
    const qint64 perAlbum = qMax<qint64>(1, arguments.number(QStringLiteral("per-album"), 10));
    // A fixed seed repeats the same random sequence, so runs with equal options can be compared.
    QRandomGenerator random(quint32(arguments.number(QStringLiteral("seed"), 1)));
    BenchStore store(arguments.value(QStringLiteral("folder")));
    QString reason;
    if (!store.unlock(arguments.value(QStringLiteral("password")), &reason))
        return failWith(reason);
    VHDatabase &database = store.database();
    // The fresh UUID gives each run its own directory, so runs at the same time do not overwrite
    // each other's photo files.
    const QString source = VHUtils::tmpDirectory() + QStringLiteral("/bench-attach-") + VHUtils::generateUUID();
    if (!VHPrivateFolder::ensure(source))
        return failWith(QStringLiteral("no private folder"));
    const VHItemPtr folder = folderOfType(database, VHFolderTypePictures);
    if (!folder)
        return failWith(QStringLiteral("no Pictures folder"));
    // The measured time covers the whole loop: making the random bytes, writing the source files
    // and saving the albums as well as the attachments.
    QElapsedTimer timer;
    timer.start();
    VHAttachmentStore attachments(database);
    VHItemPtr album;
    VHError error;
    for (qint64 n = 0; n < count; ++n) {
        // Starts a new album at every multiple of perAlbum. With count 25 and per-album 10 that is
        // n = 0, 10 and 20, giving Album 0, 1 and 2, the last with 5 attachments. The album is
        // saved first because the attachments that follow name it as their parent.
        if (n % perAlbum == 0) {
            album = VHItem::itemWithTitle(QStringLiteral("Album %1").arg(n / perAlbum), VHItemTypeImages);
            album->setParentItem(folder);
            if (!database.saveItem(album, &error))
                return failWith(error.toString());
        }
        const QString name = QStringLiteral("photo %1.jpg").arg(n);
        QByteArray bytes(size, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        QFile file(source + u'/' + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return failWith(QStringLiteral("cannot write %1").arg(file.fileName()));
        // Closing flushes QFile's buffer, so the file has its full length before the attachment
        // store is called.
        file.close();
        const VHItemPtr attachment = VHItem::itemWithTitle(name);
        QJsonObject data = attachment->data();
        data.insert(QStringLiteral("fileName"), name);
        // The origin is the directory, not the file; joined with fileName it gives the path
        // written above.
        data.insert(QStringLiteral("fileOrigin"), source);
        data.insert(QStringLiteral("fileSize"), size);
        attachment->setData(data);
        attachment->setParentItem(album);
        const bool saved = attachments.saveDataItems({attachment}, nullptr, &error);
        // Removed before the result is checked, so the source file goes whether or not the save
        // worked, and no more than one lies in the directory at a time.
        QFile::remove(file.fileName());
        if (!saved)
            return failWith(error.toString());
    }
    QDir(source).removeRecursively();
    printObject({{QStringLiteral("attachments"), count}, {QStringLiteral("ms"), timer.elapsed()}});
    return 0;
}
