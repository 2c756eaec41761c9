#include "VHSidebarView.h"

#include "VHAlert.h"
#include "VHAssert.h"
#include "VHBrowseState.h"
#include "VHCommandProgress.h"
#include "VHNamedImage.h"
#include "VHPopupMenu.h"
#include "VHSidebarCellView.h"
#include "VHSidebarTableView.h"
#include "VHTypes.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

VHSidebarView::VHSidebarView(VHDatabase &store, VHBrowseState &state, QObject *parent)
    : VHViewController(parent)
    , m_state(state)
    , m_presenter(store)
{
    auto *surface = new QWidget;
    setView(surface);
    m_searchField = new QLineEdit(surface);
    m_tableView = new VHSidebarTableView(surface);
    surface->setObjectName(QStringLiteral("sidebarView"));
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setAccessibleName(tr("Search"));
    m_searchField->setPlaceholderText(tr("Search"));
    m_searchField->setClearButtonEnabled(true);

    m_tableView->setObjectName(QStringLiteral("folderList"));
    m_tableView->setAccessibleName(tr("Folders"));
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setModel(&m_presenter.model());
    m_tableView->setSelectionModel(m_presenter.selection().selectionModel());
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    // F2, or a click on the selected folder, edits its title.
    m_tableView->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_tableView->setUniformItemSizes(true);
    m_tableView->setIconSize(QSize(18, 18));
    m_tableView->setSpacing(1);
    // The folder list takes the keyboard focus like any list, so the folders can
    // be chosen without a mouse.
    m_tableView->setFocusPolicy(Qt::StrongFocus);
    m_cellView = new VHSidebarCellView(m_tableView);
    m_tableView->setItemDelegate(m_cellView);

    m_addButton = new QToolButton(surface);
    m_addButton->setObjectName(QStringLiteral("addFolderButton"));
    m_addButton->setText(QStringLiteral("+"));
    m_addButton->setAccessibleName(tr("New Folder"));
    m_addButton->setToolTip(tr("New Folder"));
    m_addButton->setAutoRaise(true);
    m_addButton->setFocusPolicy(Qt::StrongFocus);

    // One white surface behind the search field and the list, margins included.
    surface->setAutoFillBackground(true);
    QPalette white = surface->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    surface->setPalette(white);
    auto *layout = new QVBoxLayout(surface);
    layout->setContentsMargins(6, 6, 0, 0);
    layout->addWidget(m_searchField);
    layout->addWidget(m_tableView);
    layout->addWidget(m_addButton, 0, Qt::AlignLeft);
    QWidget::setTabOrder(m_searchField, m_tableView);
    QWidget::setTabOrder(m_tableView, m_addButton);

    m_tableView->installEventFilter(this);
    connect(&m_presenter, &VHSidebarPresenter::selectionChanged, this, [this] {
        if (m_presenter.selectedUuid() != m_movedUuid)
            endMoveNote();
        if (const QModelIndex current = m_tableView->currentIndex(); current.isValid())
            m_tableView->scrollTo(current);
        const std::optional<VHItemRow> folder = m_presenter.selectedFolder();
        m_state.setFolder(folder ? VHBrowseState::Folder{folder->uuid(), folder->type()} : VHBrowseState::Folder{});
    });
    // The search text lives in the state, where the item list reads it; the
    // key goes there first, then the search row comes or goes with it here
    // (selecting it or the folder before it, which the list follows).
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_state.setSearchText(text);
        m_presenter.followSearchText(m_state.searchText());
    });
    // Another pane or the other program wrote folders or items: their counts
    // and titles may have changed.
    m_state.followWritesOfOthers(this, [this](const QStringList &) { update(); });

    // Folder editing.
    connect(m_addButton, &QToolButton::clicked, this, &VHSidebarView::addFolder);
    connect(&m_presenter, &VHSidebarPresenter::editRequested, this, &VHSidebarView::editTitle);
    connect(m_cellView, &VHSidebarCellView::titleCommitted, &m_presenter, &VHSidebarPresenter::commitTitle);
    connect(m_cellView, &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget *editor, QAbstractItemDelegate::EndEditHint hint) {
                const QString uuid = VHSidebarCellView::editedUuid(editor);
                if (hint == QAbstractItemDelegate::RevertModelCache) {
                    m_presenter.cancelEdit(uuid);
                } else if (hint == QAbstractItemDelegate::SubmitModelCache) {
                    Q_EMIT namingEnded();
                }
            });
    connect(m_tableView, &VHSidebarTableView::contextMenuRequested, this, &VHSidebarView::showContextMenu);
    connect(&m_presenter, &VHSidebarPresenter::writeFinished, this, &VHSidebarView::writeFinished);
    // Whether the Trash holds items is the state's, where the menus ask it.
    connect(&m_presenter, &VHSidebarPresenter::trashHasItemsRead, &m_state, &VHBrowseState::setTrashHasItems);
    m_progress = new VHCommandProgress([this] { return m_presenter.commands().isBusy(); }, *m_tableView, this);

    // Drag and drop.
    m_tableView->setPlanner([this](const VHItemDragData::Entries &dragged, VHSidebarDropPlanner::Hit hit) {
        return m_presenter.planDrop(dragged, hit, m_dragFavorites);
    });
    connect(m_tableView, &VHSidebarTableView::dragEntered, this,
            [this](const VHItemDragData::Entries &dragged) { m_dragFavorites = favoritesAmong(dragged); });
    connect(m_tableView, &VHSidebarTableView::dropped, &m_presenter, &VHSidebarPresenter::performDrop);
    connect(m_tableView, &VHSidebarTableView::moveRequested, this, &VHSidebarView::moveFolder);
}

VHSidebarDropPlanner::Drop VHSidebarView::planMove(int row, bool up) const
{
    const int rows = m_presenter.model().rowCount();
    if (row < 0 || row >= rows)
        return {};
    const VHItemRow folder = m_presenter.model().rowAt(row);
    // The drop of the folder into the gap above the row before it, or below
    // the row after it: the planner refuses what a drag may not do.
    const VHSidebarDropPlanner::Hit hit = up ? VHSidebarDropPlanner::Hit{row - 1, false}
                                             : VHSidebarDropPlanner::Hit{row + 1, true};
    if (hit.row < 0 || hit.row >= rows)
        return {};
    const VHSidebarDropPlanner::Drop drop
        = m_presenter.planDrop({ { folder.uuid(), folder.type() } }, hit, {});
    return drop.kind == VHSidebarDropPlanner::Drop::ReorderFolder ? drop : VHSidebarDropPlanner::Drop {};
}

void VHSidebarView::moveFolder(int row, bool up)
{
    if (isLocked())
        return;
    const VHSidebarDropPlanner::Drop drop = planMove(row, up);
    if (drop.kind != VHSidebarDropPlanner::Drop::ReorderFolder) {
        QApplication::beep();
        return;
    }
    const QString uuid = m_presenter.model().rowAt(row).uuid();
    m_presenter.performDrop(drop);
    announceMove(uuid, up);
}

void VHSidebarView::announceMove(const QString &uuid, bool up)
{
    // The row shows at its new place at once. A screen reader hears the folder
    // again there, with its new position and what happened to it.
    endMoveNote();
    VHFolderListModel &model = m_presenter.model();
    m_movedUuid = uuid;
    model.setNote(uuid, up ? tr("Moved up") : tr("Moved down"));
    const int row = model.rowOfUuid(uuid);
    if (row < 0 || !QAccessible::isActive())
        return;
    m_notedRow = row;
    describedChanged(row);
    if (m_tableView->hasFocus()) {
        QAccessibleEvent focus(m_tableView, QAccessible::Focus);
        focus.setChild(row);
        QAccessible::updateAccessibility(&focus);
    }
}

void VHSidebarView::endMoveNote()
{
    if (m_movedUuid.isEmpty())
        return;
    // A screen reader keeps the descriptions it has read until it is told
    // they changed: without a word, it would read "Moved up" on the folder
    // (or on whatever row came to stand where it was) long after the move.
    const int row = m_presenter.model().rowOfUuid(m_movedUuid);
    m_presenter.model().setNote(QString(), QString());
    m_movedUuid.clear();
    if (row >= 0)
        describedChanged(row);
    if (m_notedRow >= 0 && m_notedRow != row)
        describedChanged(m_notedRow);
    m_notedRow = -1;
}

void VHSidebarView::describedChanged(int row)
{
    if (!QAccessible::isActive() || row >= m_presenter.model().rowCount())
        return;
    QAccessibleEvent described(m_tableView, QAccessible::DescriptionChanged);
    described.setChild(row);
    QAccessible::updateAccessibility(&described);
}

bool VHSidebarView::eventFilter(QObject *watched, QEvent *event)
{
    // The word of a move lasts until the user does anything else in the list,
    // or takes the keyboard elsewhere in the window (a menu over the list, or
    // another window for a while, leave it).
    if (watched == m_tableView) {
        if (event->type() == QEvent::KeyPress) {
            endMoveNote();
        } else if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                endMoveNote();
        }
    }
    return VHViewController::eventFilter(watched, event);
}

void VHSidebarView::update()
{
    VH_ASSERT(QThread::currentThread() == qApp->thread(), "update called on a secondary thread");
    m_presenter.update();
}

void VHSidebarView::selectItemWithUID(const QString &uuid)
{
    m_presenter.selectItemWithUID(uuid);
}

void VHSidebarView::selectItemWithUIDOrFirstFolder(const QString &uuid)
{
    m_presenter.selectItemWithUIDOrFirstFolder(uuid);
}

// ---------------------------------------------------------------------------
// Folder editing

void VHSidebarView::addFolder()
{
    // The folder types, with the arrow keys and Return to choose and Escape to
    // close without adding anything.
    if (!m_addMenu) {
        m_addMenu = new VHPopupMenu(m_addButton);
        m_addMenu->setObjectName(QStringLiteral("folderTypeMenu"));
        m_addMenu->setAccessibleName(tr("Folder Type"));
        connect(m_addMenu, &QMenu::triggered, m_addMenu, &QMenu::close);
        for (const VHSidebarPresenter::FolderType &entry : VHSidebarPresenter::folderTypes()) {
            QAction *action = m_addMenu->addAction(VHNamedImage::icon(entry.imageName), entry.title);
            action->setObjectName(QStringLiteral("addFolderType%1").arg(entry.type));
            const qint64 type = entry.type;
            const QString title = entry.title;
            connect(action, &QAction::triggered, this, [this, type, title] { m_presenter.addFolder(type, title); });
        }
    }
    m_addMenu->popup(m_addButton->mapToGlobal(QPoint(0, m_addButton->height())));
}

void VHSidebarView::closePopups()
{
    if (m_addMenu)
        m_addMenu->close();
    if (m_contextMenu)
        m_contextMenu->close();
    // A title being edited is given up, as with Escape, rather than saved on the
    // way into the lock screen.
    m_tableView->cancelEditing();
}

bool VHSidebarView::isLocked() const
{
    return m_lockCheck && m_lockCheck();
}

void VHSidebarView::editTitle(const QString &uuid)
{
    const int row = m_presenter.model().rowOfUuid(uuid);
    if (row < 0)
        return;
    const QModelIndex index = m_presenter.model().index(row);
    m_tableView->scrollTo(index);
    m_tableView->setCurrentIndex(index);
    m_tableView->setFocus(Qt::OtherFocusReason);
    m_tableView->edit(index);
}

bool VHSidebarView::canRenameFolder() const
{
    const int row = m_presenter.model().rowOfUuid(selectedUuid());
    return row >= 0 && (m_presenter.model().index(row).flags() & Qt::ItemIsEditable);
}

QMenu *VHSidebarView::makeContextMenu(int row)
{
    if (row < 0 || row >= m_presenter.model().rowCount())
        return nullptr;
    const VHItemRow folder = m_presenter.model().rowAt(row);
    QAction *action = nullptr;
    auto *menu = new VHPopupMenu(m_tableView);
    menu->setObjectName(QStringLiteral("folderContextMenu"));
    menu->setAccessibleName(tr("Folder"));
    // Pressed through the accessibility interface too, an entry closes the menu.
    connect(menu, &QMenu::triggered, menu, &QMenu::close);
    if (folder.type() == VHFolderTypeTrash) {
        if (!m_state.trashHasItems()) {
            delete menu;
            return nullptr;
        }
        action = menu->addAction(tr("Empty Trash"));
        action->setObjectName(QStringLiteral("emptyTrashFolderAction"));
        connect(action, &QAction::triggered, this, &VHSidebarView::confirmEmptyTrash);
    } else if (VHSidebarPresenter::isDeletable(folder.type())) {
        action = menu->addAction(tr("Delete"));
        action->setObjectName(QStringLiteral("deleteFolderAction"));
        const QString uuid = folder.uuid();
        connect(action, &QAction::triggered, this, [this, uuid] { confirmDelete(uuid); });
        // The menu names the keys that move a folder without dragging it.
        menu->addSeparator();
        for (const bool up : { true, false }) {
            action = menu->addAction(up ? tr("Move Up") : tr("Move Down"));
            action->setObjectName(
                up ? QStringLiteral("moveFolderUpAction") : QStringLiteral("moveFolderDownAction"));
            action->setShortcut(QKeySequence(Qt::ALT | (up ? Qt::Key_Up : Qt::Key_Down)));
            action->setShortcutVisibleInContextMenu(true);
            action->setEnabled(planMove(row, up).kind == VHSidebarDropPlanner::Drop::ReorderFolder);
            connect(action, &QAction::triggered, this,
                [this, uuid, up] { moveFolder(m_presenter.model().rowOfUuid(uuid), up); });
        }
    } else {
        delete menu;
        return nullptr;
    }
    return menu;
}

void VHSidebarView::showContextMenu(int row, const QPoint &globalPosition)
{
    QMenu *menu = makeContextMenu(row);
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_contextMenu = menu;
    menu->popup(globalPosition);
}

void VHSidebarView::confirmDelete(const QString &uuid)
{
    const int row = m_presenter.model().rowOfUuid(uuid);
    if (row < 0 || !VHSidebarPresenter::isDeletable(m_presenter.model().rowAt(row).type()))
        return;
    VHAlertRequest request;
    request.message = tr("Are you sure you want to delete the folder \"%1\" and all of its contents?")
                          .arg(m_presenter.model().rowAt(row).title());
    request.informativeText = tr("You can’t undo this action.");
    request.buttons = {{tr("Delete"), VHAlertRole::Destroy}, {tr("Cancel"), VHAlertRole::Cancel}};
    // The answer names the folder by uuid: a rebuild while the question is open
    // may replace every row.
    // The lock answers an open question Cancel; should an answer still arrive
    // once locked, nothing is deleted.
    VHAlert::show(view()->window(), request, [this, uuid](VHAlertRole answer) {
        if (answer == VHAlertRole::Destroy && !isLocked())
            m_presenter.deleteFolder(uuid);
    });
}

void VHSidebarView::confirmEmptyTrash()
{
    VHAlertRequest request;
    request.message = tr("Are you sure you want to permanently erase the items in the Trash?");
    request.informativeText = tr("You can’t undo this action.");
    request.buttons = {{tr("Empty Trash"), VHAlertRole::Destroy}, {tr("Cancel"), VHAlertRole::Cancel}};
    VHAlert::show(view()->window(), request, [this](VHAlertRole answer) {
        if (answer == VHAlertRole::Destroy && !isLocked())
            emptyTrash();
    });
}

void VHSidebarView::emptyTrash()
{
    if (!m_state.trashHasItems())
        return;
    m_progress->start(tr("Emptying the Trash…"));
    m_presenter.emptyTrash();
}

void VHSidebarView::writeFinished(const VHFolderCommands::Result &result)
{
    m_progress->finish();
    // Items moved, trashed, favoured or deleted with a folder: the list refills
    // and the detail pane reloads what it shows.
    if (result.changed && result.kind != VHFolderCommands::Kind::SaveFolders) {
        m_state.announceStoreWritten({}, this);
    }
    if (result.ok)
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, tr("The change could not be saved."), result.message,
                                QMessageBox::Ok, view()->window());
    box->setObjectName(QStringLiteral("folderErrorAlert"));
    box->setAccessibleName(tr("The change could not be saved."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// ---------------------------------------------------------------------------
// Drag and drop

QSet<QString> VHSidebarView::favoritesAmong(const VHItemDragData::Entries &dragged)
{
    QSet<QString> favorites;
    for (const VHItemDragData::Entry &entry : dragged) {
        if (entry.favorite)
            favorites.insert(entry.uuid);
    }
    return favorites;
}
