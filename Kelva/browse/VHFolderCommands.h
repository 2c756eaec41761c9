#pragma once

#include "VHItem.h"
#include "VHSidebarDropPlanner.h"

#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <optional>

class VHDatabase;

// The sidebar's writes: folder titles and order, a new folder, deleting a folder,
// emptying the Trash, and what a drop on a folder does to items (move, trash,
// favour). Each runs on a worker that holds the store's lock for the store call
// and works on the store's live records, looked up by uuid there; the result
// comes back on this object's (GUI) thread as finished().
class VHFolderCommands final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHFolderCommands)

public:
    enum class Kind { SaveFolders, DeleteFolder, EmptyTrash, TrashItems, FavorItems, MoveItems };
    struct Result
    {
        Kind kind = Kind::SaveFolders;
        quint64 ticket = 0; // as returned when the command was given
        bool ok = true;
        bool changed = false; // the store holds something new
        QString message;      // why it failed
    };

    explicit VHFolderCommands(VHDatabase &store, QObject *parent = nullptr);
    // Waits for the writes in flight: they use the store, which may go next.
    ~VHFolderCommands() override;

    // Gives the folders these sortIndex values and, when `title` is given, the
    // folder `renamed` that title; `created` (a new record nobody else holds, or
    // null) is saved as a new folder with its own values changed the same way.
    // Only folders whose values differ are written. Folders the store no longer
    // holds are passed over.
    quint64 saveFolders(const VHSidebarDropPlanner::FolderPositions &order, const QString &renamed,
                        const std::optional<QString> &title, const VHItemPtr &created);
    // Deletes a folder with everything in it. Favorites and Trash are never
    // deleted, whatever the caller says.
    quint64 deleteFolder(const QString &uuid);
    quint64 emptyTrash();
    // Trashes or favours the items of these uuids, all with the one stamp.
    quint64 trashItems(const QStringList &uuids, qint64 stamp);
    quint64 favorItems(const QStringList &uuids, qint64 stamp);
    // Moves the items of these uuids into the folder; items already there stay.
    quint64 moveItems(const QStringList &uuids, const QString &folderUuid);

    bool isBusy() const { return m_pending > 0; }
    // Waits, serving events, until every command reported (tests, shutdown).
    bool waitIdle(int timeoutMs = 10000);

Q_SIGNALS:
    void finished(const VHFolderCommands::Result &result);

private:
    quint64 run(Kind kind, std::function<void(Result &result)> job);
    quint64 stampItems(Kind kind, const QStringList &uuids, qint64 stamp);

    VHDatabase &m_store;
    QThreadPool m_pool;
    int m_pending = 0;
    quint64 m_lastTicket = 0;
};
