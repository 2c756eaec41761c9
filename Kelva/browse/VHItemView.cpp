#include "VHItemView.h"

#include "VHAnnouncer.h"
#include "VHAttributedString.h"
#include "VHBroadcasterWindow.h"
#include "VHBrowseState.h"
#include "VHCommandProgress.h"
#include "Defaults.h"
#include "VHItemDescriptor.h"
#include "VHItemMenus.h"
#include "VHNamedImage.h"
#include "VHPasswordClipboard.h"
#include "VHPopupMenu.h"
#include "VHPreviewCache.h"
#include "VHUrlOpener.h"
#include "VHItemCellView.h"
#include "VHListView.h"
#include "VHScrollAnchor.h"
#include "VHSettingsKeys.h"
#include "VHTypes.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QToolButton>

#include <algorithm>
#include <utility>

static_assert(int(VHRowListModel::InfoRole) == VHItemCellView::InfoRole, "the cells read the models' info line");
static_assert(int(VHRowListModel::UuidRole) == VHItemCellView::KeyRole, "the title editor names its row by uuid");

VHItemView::VHItemView(const Services &services, VHBrowseState &state, VHItemDrops &folders,
                       QObject *parent)
    : VHViewController(parent)
    , m_services(services)
    , m_state(state)
    , m_presenter(services.store)
    , m_commands(services.store)
{
    auto *surface = new QWidget;
    setView(surface);
    surface->setObjectName(QStringLiteral("itemView"));
    surface->setAutoFillBackground(true);
    QPalette white = surface->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    surface->setPalette(white);

    m_tableView = new VHListView(surface);
    m_tableView->setObjectName(QStringLiteral("itemList"));
    m_tableView->setAccessibleName(tr("Items"));
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setModel(&m_presenter.model());
    m_tableView->setSelectionModel(m_presenter.selection().selectionModel());
    m_tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_presenter.selection().setMultipleSelection(true);
    connect(m_presenter.selection().selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, several = false]() mutable {
                if (std::exchange(several, selectedCount() > 1) != several)
                    Q_EMIT severalSelectedChanged(several);
            });
    // The context menu, by mouse (on the viewport) and by keyboard (on the list).
    m_tableView->installEventFilter(this);
    m_tableView->viewport()->installEventFilter(this);
    // F2, or a click on the selected row, edits its title where titles can be edited.
    m_tableView->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_tableView->setUniformItemSizes(true);
    // Rows drag out (to the sidebar) as uuids and types; nothing drops in.
    m_tableView->setDragEnabled(true);
    m_tableView->setDragDropMode(QAbstractItemView::DragOnly);
    m_tableView->setAcceptDrops(false);
    m_tableView->setDefaultDropAction(Qt::CopyAction);
    // Activation is a double click, or Return for the keyboard.
    connect(m_tableView, &QListView::activated, this, &VHItemView::openRow);
    auto *cellView = new VHItemCellView(m_tableView);
    m_tableView->setItemDelegate(cellView);
    m_renamer = new VHItemRenamer(*m_tableView, *cellView, m_presenter, m_state, m_commands, this);
    connect(m_renamer, &VHItemRenamer::titleSaved, this, [this](bool ok, const QString &message) {
        Q_EMIT commandsEnabledChanged();
        if (!ok)
            showError(message);
    });

    m_placeholder = new QLabel(surface);
    m_placeholder->setObjectName(QStringLiteral("placeholderTextfield"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setTextFormat(Qt::RichText);
    m_placeholder->setWordWrap(true);
    m_placeholder->setContentsMargins(8, 0, 8, 0);
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont placeholderFont = m_placeholder->font();
    placeholderFont.setPointSizeF(16.0);
    m_placeholder->setFont(placeholderFont);
    m_placeholder->hide();

    m_addButton = new QToolButton(surface);
    m_addButton->setObjectName(QStringLiteral("addItemButton"));
    m_addButton->setText(QStringLiteral("+"));
    m_addButton->setAccessibleName(tr("New Item"));
    m_addButton->setToolTip(tr("New Item"));
    m_addButton->setAutoRaise(true);
    m_addButton->setFocusPolicy(Qt::StrongFocus);
    // Hidden where nothing can be added (Favorites, Trash, a search, no folder);
    // the list keeps its height when it goes.
    QSizePolicy addPolicy = m_addButton->sizePolicy();
    addPolicy.setRetainSizeWhenHidden(true);
    m_addButton->setSizePolicy(addPolicy);
    m_addButton->hide();
    connect(m_addButton, &QToolButton::clicked, this, &VHItemView::addItem);

    auto *layout = new QGridLayout(surface);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView, 0, 0);
    // As wide as the list, so that it wraps only where the list is narrower
    // than a line of its text; the text is centred in it.
    layout->addWidget(m_placeholder, 0, 0, Qt::AlignVCenter);
    layout->addWidget(m_addButton, 1, 0, Qt::AlignLeft);

    // The direction was written as a boolean; the defaults read it back as a number too.
    m_state.setSort(vhSortKeyFromStored(m_services.defaults.integerValue(VHSettingsKeys::ItemViewSorting)),
                    m_services.defaults.integerValue(VHSettingsKeys::ItemViewSortingDescending) != 0);
    updateSorting();
    connect(&m_presenter, &VHItemListPresenter::selectionChanged, this, [this] {
        if (const QModelIndex current = m_tableView->currentIndex(); current.isValid())
            m_tableView->scrollTo(current);
        m_state.setSelectedItem(m_presenter.selectedUuid());
    });
    // Another folder, or a write of any pane: the list refills.
    connect(&m_state, &VHBrowseState::folderChanged, this, &VHItemView::update);
    // The search row lists by the state's text, read at each refill; another
    // folder lists the same. The first key selects the search row after the
    // state has the text (folderChanged refills then), and an empty text takes
    // the row away: only more typing in the listed search row refills here.
    m_presenter.setSearchText([this] { return m_state.searchText(); });
    connect(&m_state, &VHBrowseState::searchTextChanged, this, [this] {
        if (m_presenter.listsSearch() && !m_state.searchText().isEmpty())
            m_presenter.update();
    });
    connect(&m_state, &VHBrowseState::storeWritten, this, &VHItemView::storeWritten);
    connect(&m_state, &VHBrowseState::editChanged, this, &VHItemView::newItemChanged);
    connect(&m_presenter, &VHItemListPresenter::rowsApplied, this, &VHItemView::updatePlaceholder);
    connect(&m_presenter, &VHItemListPresenter::rowsApplied, this, &VHItemView::announceSearchResult);
    // Emptying the Trash depends on rows being listed.
    connect(&m_presenter, &VHItemListPresenter::rowsApplied, this, &VHItemView::commandsEnabledChanged);
    // Site icons are looked up and fetched on the cache's own threads.
    connect(&m_presenter.model(), &VHItemListModel::siteIconWanted, this,
            [this](const QString &uuid, const QString &address) {
                m_services.previewCache.requestThumbnail(uuid, address, this, [this, uuid, address](const QImage &icon) {
                    m_presenter.model().setSiteIcon(uuid, address, icon);
                });
            });
    connect(&m_commands, &VHItemCommands::itemCreated, this, &VHItemView::itemCreated);
    connect(&m_commands, &VHItemCommands::finished, this, &VHItemView::commandFinished);
    connect(&m_commands, &VHItemCommands::passwordLoaded, this, [this](const QString &password) {
        if (!password.isEmpty())
            m_services.passwordClipboard.copyPassword(password);
    });
    m_progress = new VHCommandProgress([this] { return m_commands.isBusy(); }, *m_tableView, this);
    // A refill from the other program's changes keeps the rows the user reads in view.
    auto *scrollAnchor = new VHScrollAnchor(*m_tableView, m_presenter.model(), this);
    connect(&m_presenter, &VHItemListPresenter::rowsAboutToBeApplied, scrollAnchor, &VHScrollAnchor::remember);
    connect(&m_presenter, &VHItemListPresenter::rowsApplied, scrollAnchor, &VHScrollAnchor::restore);
    m_menus = new VHItemMenus(*m_tableView, m_presenter, m_state, folders, *this, this);
}

void VHItemView::update()
{
    // The list reads nothing of the folder but its identity.
    std::optional<VHItemRow> folder;
    if (const VHBrowseState::Folder selected = m_state.folder(); !selected.isNull()) {
        VHItemRow::Source source;
        source.uuid = selected.uuid;
        source.type = selected.type;
        folder = VHItemRow(source);
    }
    m_presenter.setSorting(sorting(), sortDescending());
    if (!m_presenter.setFolder(folder))
        m_presenter.update();
    m_addButton->setVisible(canAddItem());
    if (!m_presenter.canAddItems())
        closeChooser();
}

// ---------------------------------------------------------------------------
// Sorting

VHSortKey VHItemView::sorting() const
{
    return m_state.sortKey();
}

bool VHItemView::sortDescending() const
{
    return m_state.sortDescending();
}

void VHItemView::sortBy(VHSortKey code)
{
    m_state.setSort(code, sorting() == code && sortDescending());
    updateSorting();
}

void VHItemView::sortByTitle()
{
    sortBy(VHSortKey::Title);
}

void VHItemView::sortByDateCreated()
{
    sortBy(VHSortKey::DateCreated);
}

void VHItemView::sortByDateModified()
{
    sortBy(VHSortKey::DateModified);
}

void VHItemView::sortAscending()
{
    m_state.setSort(sorting(), false);
    updateSorting();
}

void VHItemView::sortDescendingOrder()
{
    m_state.setSort(sorting(), true);
    updateSorting();
}

void VHItemView::updateSorting()
{
    m_presenter.setSorting(sorting(), sortDescending());
    Defaults &defaults = m_services.defaults;
    defaults.setValue(VHSettingsKeys::ItemViewSorting, qint64(sorting()));
    defaults.setValue(VHSettingsKeys::ItemViewSortingDescending, sortDescending());
    defaults.sync();
}

// ---------------------------------------------------------------------------
// Item commands

bool VHItemView::canAddItem() const
{
    return m_presenter.canAddItems()
           && VHItemCommands::planAdd(m_presenter.folder()->type()).kind != VHItemCommands::AddPlan::Nothing;
}

void VHItemView::addItem()
{
    if (!canAddItem())
        return;
    const VHItemCommands::AddPlan plan = VHItemCommands::planAdd(m_presenter.folder()->type());
    if (plan.kind == VHItemCommands::AddPlan::Create && plan.nameInList) {
        // Named in its row first; saved when the name is committed.
        m_renamer->editTitle(m_presenter.addItem(plan.type, plan.title));
        return;
    }
    if (plan.kind == VHItemCommands::AddPlan::Create) {
        m_commands.createItem(m_presenter.folder()->uuid(), plan.type, plan.title);
        return;
    }
    // The chooser: one entry per item type of the folder, none preselected; the
    // arrow keys and Return choose, Escape closes it.
    if (!m_chooser) {
        m_chooser = new VHPopupMenu(m_addButton);
        m_chooser->setObjectName(QStringLiteral("itemChooser"));
        m_chooser->setAccessibleName(tr("Item Type"));
        connect(m_chooser, &QMenu::triggered, m_chooser, &QMenu::close);
    }
    m_chooser->clear();
    for (const VHItemDescriptor *descriptor : plan.choices) {
        QAction *choice = m_chooser->addAction(VHNamedImage::icon(descriptor->imageName()), descriptor->label());
        choice->setObjectName(QStringLiteral("chooseType%1").arg(descriptor->type()));
        const qint64 type = descriptor->type();
        const QString label = descriptor->label();
        // The chooser offers the types of the folder it was opened for: an entry
        // pressed once another folder is shown makes nothing there.
        connect(choice, &QAction::triggered, this, [this, type, label] {
            const VHItemCommands::AddPlan now = m_presenter.folder()
                ? VHItemCommands::planAdd(m_presenter.folder()->type())
                : VHItemCommands::AddPlan();
            if (std::none_of(now.choices.cbegin(), now.choices.cend(),
                    [type](const VHItemDescriptor *offered) { return offered->type() == type; })) {
                QApplication::beep();
                return;
            }
            addItemWithType(type, label);
        });
    }
    m_chooser->popup(m_addButton->mapToGlobal(QPoint(0, m_addButton->height())));
}

void VHItemView::closeChooser()
{
    if (m_chooser)
        m_chooser->close();
}

void VHItemView::closePopups()
{
    closeChooser();
    m_menus->closeContextMenu();
    // A title being edited is given up, as with Escape, rather than saved on the
    // way into the lock screen.
    m_renamer->cancelEditing();
}

void VHItemView::addItemWithType(qint64 type, const QString &label)
{
    if (!m_presenter.canAddItems())
        return;
    m_commands.createItem(m_presenter.folder()->uuid(), type, label);
}

void VHItemView::itemCreated(const VHItemPtr &item)
{
    // Listed and selected (newItemChanged), so the detail pane, which follows
    // the selection, opens it; the record itself is not kept: the detail pane
    // makes its own from the value. Over unsaved changes it waits until the
    // detail pane has asked about them.
    const VHItemPtr folder = item->parentItem();
    m_state.offerNewItem({item->uuid(), item->type(), item->title(), folder ? folder->uuid() : QString()});
}

void VHItemView::newItemChanged()
{
    const VHBrowseState::NewItem item = m_state.newItem();
    const std::optional<VHItemRow> &listed = m_presenter.unsavedItem();
    if (!item.isNull() && !item.folderUuid.isEmpty()) {
        if (listed && listed->uuid() == item.uuid) {
            m_presenter.setUnsavedItem(listed->withTitle(item.title));
            return;
        }
        VHItemRow::Source source;
        source.uuid = item.uuid;
        source.title = item.title;
        source.type = item.type;
        source.parentUuid = item.folderUuid;
        source.dateCreated = source.dateModified = VHItem::now();
        source.newItem = true;
        m_presenter.setUnsavedItem(VHItemRow(source));
        return;
    }
    if (listed && listed->uuid() != item.uuid)
        m_presenter.dropUnsavedItem(listed->uuid());
}

void VHItemView::storeWritten(const QStringList &uuids)
{
    // Stored, the new item's row gives way to the store's.
    if (const std::optional<VHItemRow> &listed = m_presenter.unsavedItem();
        listed && VHBrowseState::writeStored(uuids, listed->uuid()))
        m_presenter.setUnsavedItem(std::nullopt);
    update();
}

bool VHItemView::canMoveToTrash() const
{
    // A new item can be dropped once the detail pane has it open for editing.
    if (!m_state.newItem().isNull())
        return m_state.editing();
    // Not under the edits of the item the detail pane has open.
    if (m_state.editing())
        return false;
    const std::optional<VHItemRow> row = m_presenter.selectedRow();
    return row && row->dateTrashed() == 0;
}

void VHItemView::moveToTrash()
{
    if (!m_state.newItem().isNull()) {
        if (!canMoveToTrash())
            return;
        // Never saved, so there is nothing to trash: the new item is dropped,
        // leaves the list, and the pane follows the list's selection.
        Q_EMIT newItemTrashed();
        return;
    }
    if (!canMoveToTrash())
        return;
    QStringList uuids;
    for (const VHItemRow &row : m_presenter.selectedRows())
        uuids.append(row.uuid());
    trashRows(uuids);
}

void VHItemView::trashRows(const QStringList &uuids)
{
    if (uuids.isEmpty())
        return;
    m_progress->start(tr("Moving %n item(s) to the Trash…", nullptr, int(uuids.size())));
    m_commands.moveToTrash(uuids);
}

void VHItemView::restoreRows(const QStringList &uuids)
{
    if (uuids.isEmpty())
        return;
    m_progress->start(tr("Restoring %n item(s)…", nullptr, int(uuids.size())));
    m_commands.restore(uuids);
}

bool VHItemView::canRestore() const
{
    const std::optional<VHItemRow> row = m_presenter.selectedRow();
    return row && row->dateTrashed() != 0;
}

void VHItemView::restoreItem()
{
    if (!canRestore())
        return;
    QStringList uuids;
    for (const VHItemRow &row : m_presenter.selectedRows()) {
        if (row.isTrashed())
            uuids.append(row.uuid());
    }
    restoreRows(uuids);
}

void VHItemView::emptyTrash()
{
    // The sidebar's command, without its question: the window hands it on.
    if (m_state.trashHasItems())
        Q_EMIT emptyTrashRequested();
}

void VHItemView::commandFinished(bool ok, const QString &message)
{
    m_progress->finish();
    // Both lists refill, and the detail pane reloads what it shows.
    m_state.announceStoreWritten({}, this);
    Q_EMIT commandsEnabledChanged();
    if (!ok)
        showError(message);
}

void VHItemView::showError(const QString &message)
{
    auto *box = new QMessageBox(QMessageBox::Warning, tr("The change could not be saved."), message,
                                QMessageBox::Ok, m_tableView->window());
    box->setObjectName(QStringLiteral("commandErrorAlert"));
    box->setAccessibleName(tr("The change could not be saved."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void VHItemView::selectItemWithUID(const QString &uuid)
{
    m_presenter.selectItemWithUID(uuid);
}

VHItemPtr VHItemView::selectedRecord() const
{
    const std::optional<VHItemRow> row = m_presenter.selectedRow();
    return row ? row->record() : nullptr;
}

qsizetype VHItemView::selectedCount() const
{
    return m_presenter.selectedRows().size();
}

void VHItemView::makeFirstResponder()
{
    if (auto *main = qobject_cast<VHBroadcasterWindow *>(m_tableView->window()))
        main->makeFirstResponder(m_tableView);
    else
        m_tableView->setFocus();
}

void VHItemView::copyPassword(const QString &uuid)
{
    m_commands.loadPassword(uuid);
}

void VHItemView::showContextMenu(const QPoint &pos)
{
    QModelIndex clicked;
    QPoint at;
    const bool keyboard = pos.x() < 0 || pos.y() < 0;
    if (!keyboard) {
        clicked = m_tableView->indexAt(pos);
        at = m_tableView->viewport()->mapToGlobal(pos);
    } else {
        // The keyboard's menu is the focused row's: the selection when the row
        // is in it, else that row alone (Tab gives the list a focused row
        // that nothing selected yet).
        clicked = m_tableView->currentIndex();
        const QRect current = m_tableView->visualRect(clicked);
        at = m_tableView->viewport()->mapToGlobal(current.isValid() ? current.center() : QPoint(0, 0));
    }
    m_menus->showContextMenu(clicked, at, keyboard);
}

bool VHItemView::eventFilter(QObject *watched, QEvent *event)
{
    // A right click opens the menu of the row under it and leaves the selection
    // (and the detail pane) as it is: the press selects nothing.
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        && watched == m_tableView->viewport() && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
        return true;
    // Escape with the list's keyboard ends the detail pane's edit without
    // saving, as Escape in the pane does: the edit is the window's, whichever
    // pane has the keyboard. A title being edited in the list has the keys in
    // its own field.
    if (event->type() == QEvent::KeyPress && watched == m_tableView && m_state.editing()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            Q_EMIT editCancelRequested();
            return true;
        }
    }
    if (event->type() == QEvent::ContextMenu && (watched == m_tableView || watched == m_tableView->viewport())) {
        auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        const bool mouse = menuEvent->reason() == QContextMenuEvent::Mouse;
        showContextMenu(mouse ? m_tableView->viewport()->mapFrom(static_cast<QWidget *>(watched), menuEvent->pos())
                              : QPoint(-1, -1));
        return true;
    }
    return VHViewController::eventFilter(watched, event);
}

void VHItemView::openRow(const QModelIndex &index)
{
    const VHItemRow *row = m_presenter.model().rowFor(index);
    if (!row)
        return;
    if (const QUrl url = VHItemListPresenter::autoLoginURL(*row); url.isValid())
        m_services.urlOpener.openUrl(url); // it beeps itself for what it refuses
}

void VHItemView::announceSearchResult()
{
    if (!m_presenter.listsSearch()) {
        m_searchResultSaid.clear();
        return;
    }
    // A long result comes in two steps: the count is known after the last.
    if (m_presenter.fetcher().isBusy())
        return;
    const int found = m_presenter.model().rowCount();
    // None found: the placeholder's words ("No matches found"), which
    // updatePlaceholder() set before this.
    const QString result = found > 0 ? tr("%n item(s) found", nullptr, found) : m_placeholder->accessibleName();
    // The same result for one more key typed, or a refill, is not news.
    if (result == m_searchResultSaid)
        return;
    m_searchResultSaid = result;
    VHAnnouncer::announce(m_tableView, result);
}

void VHItemView::updatePlaceholder()
{
    const QString text = m_presenter.placeholderText();
    if (text.isEmpty()) {
        m_placeholder->hide();
        m_placeholder->setAccessibleName(QString());
        return;
    }
    // One size for the whole text; the bracketed words stand out by weight.
    QFont bold = m_placeholder->font();
    bold.setPixelSize(QFontInfo(m_placeholder->font()).pixelSize()); // the markup sizes text in pixels
    bold.setWeight(QFont::DemiBold);
    VHAttributedString decorated(text);
    decorated.decorateWithBoldFont(bold);
    decorated.setForegroundColor(QColor::fromRgbF(0.66f, 0.66f, 0.66f));
    m_placeholder->setText(decorated.toHtml());
    // A screen reader reads the words, not the markup.
    m_placeholder->setAccessibleName(decorated.text());
    m_placeholder->show();
}
