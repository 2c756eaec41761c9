#pragma once

#include "VHDatabaseTypes.h"

#include <QString>

#include <optional>

class Defaults;

// A storage move in progress, written into the main program's settings next to
// the storage settings before any file is touched, and removed once the move is
// over. The storage settings go on naming the source until the moved package is
// whole in its new place; they name the destination, in one write, before the
// source is removed. So at every instant the settings, read with the journal,
// lead to a whole package, and the next start finishes or undoes a move that a
// kill interrupted (recover), before the settings are applied.
class VHStorageMoveJournal final
{
public:
    explicit VHStorageMoveJournal(Defaults &defaults) : m_defaults(defaults) {}

    struct Move
    {
        QString source; // package paths
        QString destination;
        VHDatabaseStorageType sourceType = VHDatabaseStorageTypeUndefined;
        QString sourceFolder; // the chosen folder of a chosen-folder storage
        VHDatabaseStorageType type = VHDatabaseStorageTypeUndefined;
        QString folder;
        // Which tree becomes the package at the destination (identityOf): the
        // source itself when it is renamed, its copy once that is whole.
        QString moved;
    };

    // The recorded move, if any.
    std::optional<Move> pending() const;

    // Records `move` and syncs the settings.
    void begin(const Move &move);
    // Records the tree that is about to be put at the destination.
    void setMoved(const QString &identity);
    // Writes the storage settings of the destination (the journal stays).
    void switchToDestination();
    // Forgets the move.
    void clear();

    enum class Recovery {
        None,     // no move was recorded
        Undone,   // the settings name the source, as before the move
        Finished, // the settings name the destination; the source is gone
    };
    // At start-up: finishes a recorded move whose package is whole in its new
    // place (the settings then name it and the source goes), undoes any other
    // (the settings name the source, and what the move made beside the
    // destination goes), and forgets it. What either program left half-made
    // beside both places is swept.
    Recovery recover();

    // "device:inode" of the folder at `path` (not followed if a link); empty when none.
    static QString identityOf(const QString &path);

private:
    void write(const Move &move);

    Defaults &m_defaults;
};
