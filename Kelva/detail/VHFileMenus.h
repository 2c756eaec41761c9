#pragma once

#include "VHSortKey.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class QAbstractItemView;
class QMenu;
class QWidget;
class VHFileListModel;
class VHFilePresenter;

// The attachment view's menus: the context menu of the attachments (Quick
// Look, Rename, Delete) and the Sort button's menu. The entries run the view's
// commands. GUI thread only.
class VHFileMenus final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHFileMenus)

public:
    // What the entries run, and what they read of the view.
    class Commands
    {
    public:
        virtual ~Commands() = default;

        // The attachments the next action applies to, in display order.
        virtual QStringList selectedItems() const = 0;
        // The view of the current mode.
        virtual QAbstractItemView *activeView() const = 0;
        virtual bool canRename(int row, const QString &uuid) const = 0;
        virtual void renameAttachment(const QString &uuid) = 0;
        // Asks whether to delete the attachments of `uuids`.
        virtual void confirmDelete(const QStringList &uuids) = 0;
        // Opens the preview of the selection, unless it shows already.
        virtual void quickLookUnlessShown() = 0;
        virtual void sortBy(VHSortKey sorting) = 0;
        virtual void setSortDescending(bool descending) = 0;

    protected:
        Commands() = default;
        Commands(const Commands &) = default;
        Commands &operator=(const Commands &) = default;
    };

    // The context menu opens over `owner`; `sortMenu` (the Sort button's) is
    // filled each time it opens.
    VHFileMenus(VHFilePresenter &presenter, VHFileListModel &model, QWidget &owner, QMenu &sortMenu,
        Commands &commands, QObject *parent = nullptr);
    ~VHFileMenus() override;

    // The context menu for a click at `row` (-1: the background); the one
    // made before goes.
    QMenu *contextMenuFor(int row);

private:
    void rebuildSortMenu();

    VHFilePresenter &m_presenter;
    VHFileListModel &m_model;
    QWidget &m_owner;
    QMenu &m_sortMenu;
    Commands &m_commands;
    QPointer<QMenu> m_contextMenu;
};
