#pragma once

#include "VHDatabaseTypes.h"
#include "VHError.h"

#include <QString>

#include <functional>

class Defaults;
class VHDatabase;

// Moves the one database package between its storage locations: the local
// shared container and a folder the user chose (iCloud never exists here).
//
// A move never removes the only copy: a package already at the destination is
// renamed aside and removed only once the moved one is complete (renamed back
// on failure); within one filesystem the package is renamed, across
// filesystems it is copied under a hidden name, synced, renamed into place, and
// only then is the source removed. Both packages are held exclusively against
// the other program meanwhile. Moving onto the folder that already holds the
// live package, or into the package itself, is refused.
//
// After a successful move the store presents the new place (type, folder and
// presenter) and is asked for an update pass; on failure it presents the old
// place again. The caller forwards the new settings to the other program, whose
// presenter meanwhile sees its old package gone.
//
// With the settings given (recordIn), the move keeps them in step: it records
// itself in them first (VHStorageMoveJournal), switches them to the new place
// once the package is whole there, and only then removes the source, so that a
// kill at any step leaves settings that the next start can follow to a whole
// package.
class VHStorageMover final
{
public:
    struct Options
    {
        bool alwaysCopy = false; // copy even within one filesystem (tests)
        // Called before each step by name; false makes that step fail (tests).
        std::function<bool(const QString &step)> beforeStep;
    };

    explicit VHStorageMover(VHDatabase &database) : m_database(database) {}
    VHStorageMover(VHDatabase &database, Options options) : m_database(database), m_options(std::move(options)) {}

    // The storage settings the move records itself in and switches (the main
    // program's); without them it touches no settings.
    void recordIn(Defaults &settings) { m_settings = &settings; }

    // iCloud storage does not exist on this platform: always an error, nothing changes.
    [[nodiscard]] bool moveToCloud(VHError *error = nullptr);
    // Nothing can be in iCloud here, so nothing moves: the store switches to the
    // local container, or to the folder holding `destinationPackage` when given.
    [[nodiscard]] bool removeFromCloud(const QString &destinationPackage, VHError *error = nullptr);
    // The local package into `folder` (which must exist).
    [[nodiscard]] bool moveToDropbox(const QString &folder, VHError *error = nullptr);
    // The chosen folder's package back into the local container.
    [[nodiscard]] bool removeFromDropbox(VHError *error = nullptr);

    static QString errorDomain() { return QStringLiteral("VHStorageMover"); }
    enum ErrorCode { CloudUnavailable = 1, SameLocation = 2, NoDatabase = 3, InjectedFault = 4 };

    // The names of the steps passed to Options::beforeStep, in order.
    static QString stepAsideDestination() { return QStringLiteral("aside-destination"); }
    static QString stepCopy() { return QStringLiteral("copy"); }
    static QString stepPlace() { return QStringLiteral("place"); }
    static QString stepRemoveSource() { return QStringLiteral("remove-source"); }

private:
    bool move(const QString &source, const QString &destination, VHDatabaseStorageType type, const QString &folder,
              VHError *error);
    [[nodiscard]] bool movePackage(const QString &source, const QString &destination, VHError *error);
    bool step(const QString &name, VHError *error) const;
    // The tree that is about to become the destination package is recorded.
    void recordMoved(const QString &tree);
    // The package is whole at the destination: the settings name it from now on.
    void switchSettings();

    VHDatabase &m_database;
    Options m_options;
    Defaults *m_settings = nullptr;
};
