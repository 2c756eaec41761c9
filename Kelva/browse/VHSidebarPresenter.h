#pragma once

#include "VHFolderCommands.h"
#include "VHFolderListModel.h"
#include "VHItemDrops.h"
#include "VHRowFetcher.h"
#include "VHRowSelection.h"
#include "VHSidebarDropPlanner.h"

#include <QObject>

#include <memory>
#include <optional>

class VHDatabase;

// The sidebar's logic without its widgets: the folder rows, rebuilt from the
// store on a worker, the selected folder, which the item list follows, and the
// editing of the folders (add, rename, reorder, delete, empty the Trash, drops).
//
// Edits show at once: until its write reports back, an edit lies over every
// rebuild, so a rebuild that read the store before the write cannot put the old
// title or order back for a moment. A folder being added is no record of the
// store until its title is committed; until then it is a row of the sidebar
// only, kept across rebuilds.
class VHSidebarPresenter final : public QObject, public VHItemDrops
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHSidebarPresenter)

public:
    explicit VHSidebarPresenter(VHDatabase &store, QObject *parent = nullptr);

    VHFolderListModel &model() { return m_model; }
    const VHFolderListModel &model() const { return m_model; }
    VHRowSelection &selection() { return m_selection; }
    VHRowFetcher &fetcher() { return m_fetcher; }
    VHFolderCommands &commands() { return m_commands; }

    // Rebuilds the rows from the store; the rows arrive later (rowsApplied()).
    void update();
    // Selects the folder of `uuid`, now or when its row arrives; an unknown uuid
    // leaves the selection as it is.
    void selectItemWithUID(const QString &uuid);
    // The same, but where the rows hold no folder of `uuid` (none saved, or
    // one deleted since), the first folder is selected, as after the set-up.
    void selectItemWithUIDOrFirstFolder(const QString &uuid);
    QString selectedUuid() const { return m_selection.selectedUuid(); }
    std::optional<VHItemRow> selectedFolder() const;

    // Follows the search field's text, which the browse state holds. A first
    // character adds the search row at the top and selects it at once, so the
    // item list lists the matches without waiting for a rebuild; more typing
    // keeps the row (and whatever is selected); clearing removes the row and
    // selects again the folder that was selected before the search.
    void followSearchText(const QString &text);
    // The search row's uuid while a search runs, else empty.
    QString searchUuid() const { return m_searchUuid; }
    QString rememberedUuid() const { return m_remembered; }

    // ---- Folder editing ----
    // The folder types a user can create, in the order offered.
    struct FolderType
    {
        qint64 type;
        QString title;
        QString imageName;
    };
    static QList<FolderType> folderTypes();
    // Whether a folder of this type has a title of its own to edit (Trash,
    // Favorites and the search row show fixed words).
    static bool isRenamable(qint64 folderType);
    static bool isDeletable(qint64 folderType);

    // Adds a folder of `type` titled `label` before Trash, selects it and asks
    // for its title to be edited (editRequested()). It is saved once its title
    // is committed; cancelling the edit removes it. Answers its uuid.
    QString addFolder(qint64 type, const QString &label);
    // The uuid of the folder added and not yet committed, empty when none.
    QString uncommittedFolderUuid() const;
    // Ends a title edit with `text`: a changed title (or any title of a folder
    // being added) is saved with every stored folder renumbered in row order;
    // an unchanged title saves nothing.
    void commitTitle(const QString &uuid, const QString &text);
    // Ends a title edit without a change; a folder being added goes again, and
    // the folder selected before it was added is selected again.
    void cancelEdit(const QString &uuid);

    void deleteFolder(const QString &uuid);
    // Deletes every trashed item; an empty Trash writes nothing.
    void emptyTrash();

    // ---- Drops ----
    VHSidebarDropPlanner::Drop planDrop(const VHItemDragData::Entries &dragged, VHSidebarDropPlanner::Hit hit,
                                        const QSet<QString> &favorites) const
    {
        return VHSidebarDropPlanner::plan(m_model.rows(), dragged, hit, favorites);
    }
    void performDrop(const VHSidebarDropPlanner::Drop &drop) override;
    // The item list's drops without a drag go onto these rows.
    VHItemRows dropFolders() const override;

    // Waits, serving events, until the writes reported and the rows they cause
    // arrived (tests).
    bool waitIdle(int timeoutMs = 10000);

Q_SIGNALS:
    void selectionChanged();
    // A rebuild's rows are in the model.
    void rowsApplied();
    // A rebuild read whether the Trash holds items (the browse state keeps it).
    void trashHasItemsRead(bool hasItems);
    // The title of this folder's row is to be edited now.
    void editRequested(const QString &uuid);
    // A write reported back; the sidebar already asked for a rebuild.
    void writeFinished(const VHFolderCommands::Result &result);

private:
    // An edit of the folders written and not yet reported.
    struct Pending
    {
        quint64 ticket = 0;
        QHash<QString, qint64> positions;
        QString renamed;
        std::optional<QString> title;
    };
    static VHItemRows compose(VHItemRows rows, const QList<Pending> &pending,
                              const std::optional<VHItemRow> &added);
    void showComposed(VHItemRows rows);
    // The search row while a search runs.
    std::optional<VHItemRow> searchRow() const;
    void saveOrder(const VHSidebarDropPlanner::FolderPositions &order, const QString &renamed,
                   const std::optional<QString> &title);
    void writeDone(const VHFolderCommands::Result &result);
    // Once rows are there: the first folder, unless a folder is selected.
    void selectFirstFolderIfNone();

    VHDatabase &m_store;
    VHFolderListModel m_model;
    VHRowSelection m_selection;
    VHRowFetcher m_fetcher;
    VHFolderCommands m_commands;
    QString m_searchUuid;
    QString m_remembered; // the folder selected before the search, never cleared
    QList<Pending> m_pending;
    std::optional<VHItemRow> m_added; // the folder being added
    bool m_addedCommitted = false;    // its title is committed, its write runs
    quint64 m_addedTicket = 0;
    QString m_selectedBeforeAdd; // selected again when the folder being added goes
    bool m_firstFolderFallback = false; // selectFirstFolderIfNone() when rows come
};
