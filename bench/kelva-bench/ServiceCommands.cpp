/*
 * Runs four one-shot jobs on a store: adding attachments, decrypting them, making a backup and
 * restoring one. Each command unlocks through openStore() and, if that gives null, ends with the
 * exit code left there. The work then goes to VHAttachmentStore or VHBackups, and results are
 * printed as one-line JSON. The two attachment commands find their item through
 * attachmentHolder(); items, children and records are looked up under the database's lock.
 */
#include "ServiceCommands.h"

#include "BenchStore.h"
#include "VHAttachmentStore.h"
#include "VHBackups.h"
#include "VHTypes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Compact output has no line breaks, so an object fills exactly one line.
QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The store unlocked on --folder with --password; null after printing why.
std::unique_ptr<BenchStore> openStore(const BenchArguments &arguments, int *exitCode)
{
    auto store = std::make_unique<BenchStore>(arguments.value(QStringLiteral("folder")));
    QString reason;
    if (!store->unlock(arguments.value(QStringLiteral("password")), &reason)) {
        *exitCode = failWith(reason);
        return nullptr;
    }
    return store;
}

// Finds the item and accepts it only if its type is images or folder; otherwise null comes back
// with the reason set. The uuid is upper-cased for the lookup, so --item may be typed in lower
// case, while the messages repeat it as typed. The lock ends on return, which is why runExtract()
// takes it again to read the children.
VHItemPtr attachmentHolder(VHDatabase &database, const QString &uuid, QString *reason)
{
    std::lock_guard locked(database);
    const VHItemPtr item = database.itemWithUID(uuid.toUpper());
    if (!item)
        *reason = QStringLiteral("no item %1").arg(uuid);
    else if (item->type() != VHItemTypeImages && item->type() != VHItemTypeFolder)
        *reason = QStringLiteral("item %1 holds no attachments").arg(uuid);
    else
        return item;
    return nullptr;
}

} // namespace

int runAttach(const BenchArguments &arguments)
{
    if (arguments.files.isEmpty())
        return failWith(QStringLiteral("no files to attach"));
    int exitCode = 0;
    const std::unique_ptr<BenchStore> store = openStore(arguments, &exitCode);
    if (!store)
        return exitCode;
    QString reason;
    const VHItemPtr item = attachmentHolder(store->database(), arguments.value(QStringLiteral("item")), &reason);
    if (!item)
        return failWith(reason);
    VHItemList attachments;
    for (const QString &file : arguments.files) {
        const QFileInfo info(file);
        // Paths are checked before saveDataItems() is reached, so one bad path ends the command
        // with nothing attached, even if earlier files were good.
        if (!info.isFile())
            return failWith(QStringLiteral("not a file: %1").arg(file));
        VHItemPtr attachment = VHItem::itemWithTitle(info.fileName(), 0);
        QJsonObject data = attachment->data();
        data.insert(QStringLiteral("fileName"), info.fileName());
        // For /home/u/a.png the name is a.png and the origin /home/u, without the file name.
        data.insert(QStringLiteral("fileOrigin"), info.absolutePath());
        data.insert(QStringLiteral("fileSize"), info.size());
        attachment->setData(data);
        attachment->setParentItem(item);
        attachments.append(attachment);
    }
    VHError error;
    // Reset after the unlock, so the longest hold reported below leaves out what loading the store
    // took.
    store->database().resetLockStatistics();
    QElapsedTimer clock;
    clock.start();
    const bool all = VHAttachmentStore(store->database()).saveDataItems(attachments, nullptr, &error);
    const double savedMs = double(clock.nsecsElapsed()) / 1e6;
    // A save may fail partway: asking the store for each record lists those that did get in, even
    // when the command then ends with an error.
    for (const VHItemPtr &attachment : std::as_const(attachments)) {
        std::lock_guard locked(store->database());
        if (store->database().recordWithUID(attachment->uuid()))
            printLine(json({{QStringLiteral("uuid"), attachment->uuid()},
                            {QStringLiteral("fileName"), attachment->title()}}));
    }
    // With --timing 1: how long the save took and the longest hold of the store's lock meanwhile.
    if (arguments.number(QStringLiteral("timing"), 0) != 0)
        printLine(json({{QStringLiteral("attach_ms"), savedMs},
                        {QStringLiteral("max_lock_hold_ms"), store->database().maxLockHoldMs()}}));
    return all ? 0 : failWith(error.toString());
}

int runExtract(const BenchArguments &arguments)
{
    const QString out = arguments.value(QStringLiteral("out"));
    if (out.isEmpty() || !QFileInfo(out).isDir())
        return failWith(QStringLiteral("--out must name an existing folder"));
    int exitCode = 0;
    const std::unique_ptr<BenchStore> store = openStore(arguments, &exitCode);
    if (!store)
        return exitCode;
    QString reason;
    const VHItemPtr item = attachmentHolder(store->database(), arguments.value(QStringLiteral("item")), &reason);
    if (!item)
        return failWith(reason);
    VHItemList attachments;
    {
        // The child list is copied under the lock, which is released again before the decryption
        // starts.
        std::lock_guard locked(store->database());
        attachments = item->childItems();
    }
    QStringList written;
    VHError error;
    const bool all = VHAttachmentStore(store->database())
                         .decryptDataItems(attachments, QDir(out).absolutePath(), nullptr, &written, &error);
    // Printed before the result is judged, so files written ahead of a failure are still named.
    for (const QString &file : std::as_const(written))
        printLine(json({{QStringLiteral("file"), file}}));
    return all ? 0 : failWith(error.toString());
}

int runBackup(const BenchArguments &arguments)
{
    int exitCode = 0;
    const std::unique_ptr<BenchStore> store = openStore(arguments, &exitCode);
    if (!store)
        return exitCode;
    VHError error;
    store->database().resetLockStatistics();
    QElapsedTimer timer;
    timer.start();
    const QString path = VHBackups(store->database()).backupDatabase(&error);
    // An empty path is the sign of failure; the cause is in error.
    if (path.isEmpty())
        return failWith(error.toString());
    printLine(json({{QStringLiteral("path"), path},
                    {QStringLiteral("ms"), timer.elapsed()},
                    {QStringLiteral("max_lock_hold_ms"), store->database().maxLockHoldMs()}}));
    return 0;
}

int runRestore(const BenchArguments &arguments)
{
    const QString backup = arguments.value(QStringLiteral("backup"));
    if (backup.isEmpty())
        return failWith(QStringLiteral("--backup is required"));
    int exitCode = 0;
    const std::unique_ptr<BenchStore> store = openStore(arguments, &exitCode);
    if (!store)
        return exitCode;
    VHError error;
    if (!VHBackups(store->database()).restoreDatabaseFromURL(backup, &error))
        return failWith(error.toString());
    // Names the database's own URL, or the storage URL when that is empty.
    printLine(json({{QStringLiteral("restored"), store->database().databaseURL().isEmpty()
                                                     ? store->database().storageURL()
                                                     : store->database().databaseURL()}}));
    return 0;
}
