/*
 * Keeps a note in the settings of a database move under way, and after an interruption brings
 * settings and files back to one side, source or destination. begin() must come first, since
 * setMoved() and switchToDestination() do nothing without a readable entry; clear() ends the move.
 * Each step reads the entry from the settings again instead of keeping a copy. recover() uses what
 * an earlier run left to finish the move or undo it.
 */
#include "VHStorageMoveJournal.h"

#include "Defaults.h"
#include "VHFileCoordinator.h"
#include "VHLeftoverSweeper.h"
#include "VHPackageLock.h"
#include "VHPackagePaths.h"
#include "VHSettingsKeys.h"
#include "VHStorageSettings.h"
#include "VHStoreLog.h"
#include "VHTreeCopy.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace {

const QString SourceKey = QStringLiteral("source");
const QString DestinationKey = QStringLiteral("destination");
const QString SourceTypeKey = QStringLiteral("sourceType");
const QString SourceFolderKey = QStringLiteral("sourceFolder");
const QString TypeKey = QStringLiteral("type");
const QString FolderKey = QStringLiteral("folder");
const QString MovedKey = QStringLiteral("moved");

// A number from the settings becomes a type only if it is one of the two known ones. Others turn
// into Undefined, which pending() rejects.
VHDatabaseStorageType storageType(qint64 code)
{
    return code == VHDatabaseStorageTypeLocal || code == VHDatabaseStorageTypeDropbox
        ? static_cast<VHDatabaseStorageType>(code)
        : VHDatabaseStorageTypeUndefined;
}

// Looks at the folder and its config file only; the records are not examined.
bool isWhole(const QString &package)
{
    return QFileInfo(package).isDir() && QFileInfo::exists(VHPackagePaths::configFile(package));
}

// The folder counts only for Dropbox, so two local settings match whatever folder they carry.
bool names(const VHStorageSettings &settings, VHDatabaseStorageType type, const QString &folder)
{
    return settings.type() == type && (type != VHDatabaseStorageTypeDropbox || settings.folder() == folder);
}

} // namespace

// Text that is not JSON yields an empty object, hence an empty source, and fails the same test as
// a damaged entry. A folder is required only on a Dropbox side: a local source with an empty
// sourceFolder is valid. An empty "moved" is valid too and means that no identity was noted yet.
std::optional<VHStorageMoveJournal::Move> VHStorageMoveJournal::pending() const
{
    const QString text = m_defaults.stringValue(VHSettingsKeys::StorageMove);
    if (text.isEmpty())
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    Move move;
    move.source = VHStorageSettings::checkedFolder(object.value(SourceKey).toString());
    move.destination = VHStorageSettings::checkedFolder(object.value(DestinationKey).toString());
    move.sourceType = storageType(object.value(SourceTypeKey).toInteger());
    move.sourceFolder = VHStorageSettings::checkedFolder(object.value(SourceFolderKey).toString());
    move.type = storageType(object.value(TypeKey).toInteger());
    move.folder = VHStorageSettings::checkedFolder(object.value(FolderKey).toString());
    move.moved = object.value(MovedKey).toString();
    const bool valid = !move.source.isEmpty() && !move.destination.isEmpty() && move.source != move.destination
        && move.sourceType != VHDatabaseStorageTypeUndefined && move.type != VHDatabaseStorageTypeUndefined
        && (move.type != VHDatabaseStorageTypeDropbox || !move.folder.isEmpty())
        && (move.sourceType != VHDatabaseStorageTypeDropbox || !move.sourceFolder.isEmpty());
    if (!valid) {
        qCWarning(vhStoreLog).noquote() << "move journal: not understood, ignored:" << text.left(200);
        return std::nullopt;
    }
    return move;
}

void VHStorageMoveJournal::write(const Move &move)
{
    const QJsonObject object{
        {SourceKey, move.source},
        {DestinationKey, move.destination},
        {SourceTypeKey, static_cast<qint64>(move.sourceType)},
        {SourceFolderKey, move.sourceFolder},
        {TypeKey, static_cast<qint64>(move.type)},
        {FolderKey, move.folder},
        {MovedKey, move.moved},
    };
    m_defaults.setValue(VHSettingsKeys::StorageMove,
                        QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    // Written out at once, because recover() can act only on an entry that outlived the program.
    m_defaults.sync();
}

void VHStorageMoveJournal::begin(const Move &move)
{
    write(move);
}

void VHStorageMoveJournal::setMoved(const QString &identity)
{
    std::optional<Move> move = pending();
    if (!move)
        return;
    move->moved = identity;
    write(*move);
}

// The entry stays in place: if the program ends before clear(), recover() sees that the settings
// name the destination and finishes the cleanup.
void VHStorageMoveJournal::switchToDestination()
{
    const std::optional<Move> move = pending();
    if (move)
        VHStorageSettings(m_defaults).write(move->type, move->folder);
}

void VHStorageMoveJournal::clear()
{
    m_defaults.remove(VHSettingsKeys::StorageMove);
    m_defaults.sync();
}

// Device and inode number, such as "2049:131", stay the same when a folder is renamed within its
// file system, so the moved tree is recognised under its new name. Links are not followed, and
// anything but a folder gives an empty string.
QString VHStorageMoveJournal::identityOf(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return QStringLiteral("%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
}

VHStorageMoveJournal::Recovery VHStorageMoveJournal::recover()
{
    const std::optional<Move> move = pending();
    if (!move) {
        // An entry that is stored but not understood is dropped, so the warning does not return at
        // every start.
        if (m_defaults.isStored(VHSettingsKeys::StorageMove))
            clear();
        return Recovery::None;
    }
    // Both places are held against the other program, in a fixed order, while
    // packages are put back or removed. When it holds them now, only the
    // settings are put right: the files wait for the next start.
    VHPackageLock sourceLock(move->source);
    VHPackageLock destinationLock(move->destination);
    VHPackageLock *first = &sourceLock;
    VHPackageLock *second = &destinationLock;
    // Sorting by lock path gives one order for both directions: a move from A to B and one from B
    // to A both lock A first, so neither holds one lock while waiting for the other.
    if (VHPackageLock::lockFilePath(move->destination) < VHPackageLock::lockFilePath(move->source))
        std::swap(first, second);
    VHPackageLocker firstHeld(*first, VHPackageLock::Exclusive, VHFileCoordinator::defaultTimeoutMs, nullptr);
    VHPackageLocker secondHeld(*second, VHPackageLock::Exclusive, VHFileCoordinator::defaultTimeoutMs, nullptr);
    const bool held = firstHeld.isLocked() && secondHeld.isLocked();

    // Finished when the settings name the destination already, or the moved
    // tree is in its place there (a kill before the settings were written), or
    // the source is no more; else undone.
    const VHStorageSettings settings(m_defaults);
    const bool movedIsInPlace = !move->moved.isEmpty() && identityOf(move->destination) == move->moved;
    // A whole destination alone is not enough, since it may have held a package before the move.
    // If the settings still name a whole source and no moved tree is in place, the move is undone.
    const bool finish = isWhole(move->destination)
                        && (names(settings, move->type, move->folder) || movedIsInPlace || !isWhole(move->source));
    // Undoing puts back the package the move was replacing, if a kill left it
    // aside; never the moved copy, which the destination did not hold before.
    if (!finish && held)
        VHLeftoverSweeper::recoverMissing(move->destination, VHLeftoverSweeper::Copies::Replaced);
    // Never the settings on a place that holds no package.
    if (!finish && !isWhole(move->source) && !isWhole(move->destination)) {
        qCWarning(vhStoreLog).noquote() << "move journal: neither" << move->source << "nor" << move->destination
                                        << "holds a whole database; the settings stay as they are";
        // Without both locks the other program may be at work on these places, so the entry is
        // kept for another look.
        if (held)
            clear();
        return Recovery::None;
    }
    // The settings are put right before any file is removed, so an interruption in between leaves
    // them on a package that still exists.
    if (finish) {
        if (!names(settings, move->type, move->folder))
            VHStorageSettings(m_defaults).write(move->type, move->folder);
    } else if (!names(settings, move->sourceType, move->sourceFolder)) {
        VHStorageSettings(m_defaults).write(move->sourceType, move->sourceFolder);
    }
    if (!held) {
        qCWarning(vhStoreLog).noquote() << "move journal: the database is busy; leftovers stay until the next start";
        // The entry is not cleared, so the next start comes back here for the files.
        return finish ? Recovery::Finished : Recovery::Undone;
    }

    // By now the destination is whole and the settings name it. A failed removal is only logged,
    // and the move still counts as finished.
    if (finish && QFileInfo::exists(move->source)) {
        VHError error;
        if (!VHTreeCopy::remove(move->source, &error))
            qCWarning(vhStoreLog).noquote() << "move journal: the old database stays at" << move->source
                                            << error.toString();
    }
    // The moved package's partial copies, the package it replaced, the source
    // while it was being removed: all beside the two places, all of a program
    // that no longer runs.
    VHLeftoverSweeper::sweep(move->destination, {});
    VHLeftoverSweeper::sweep(move->source, {});
    // Cleared last, so an interrupted cleanup is repeated; a source already gone is simply passed
    // over.
    clear();
    qCWarning(vhStoreLog).noquote() << "move journal: the move from" << move->source << "to" << move->destination
                                    << (finish ? "was finished" : "was undone");
    return finish ? Recovery::Finished : Recovery::Undone;
}
