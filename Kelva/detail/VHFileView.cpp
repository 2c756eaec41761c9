/*
 * Builds the attachment pane: a list and a picture browser stacked over one shared model, with a
 * button bar below. The presenter holds the item and the mode; activeView picks the matching view,
 * and selection, focus and renaming go through it. Selections are passed on as uuids, since rows
 * move when the model is refilled: they are saved before a reset and restored in rowsChanged.
 * Selection changes update the buttons and, while it is visible, the preview window. An event
 * filter on both views takes the keys and drops before the views do, and transfers and their
 * dialogs are left to VHFileTransfers.
 */
#include "VHFileView.h"

#include "VHAlert.h"
#include "VHAttachmentNameDelegate.h"
#include "VHColoredView.h"
#include "VHFileDragData.h"
#include "VHFileListModel.h"
#include "VHFileMenus.h"
#include "VHFilePresenter.h"
#include "VHFilePreviewWindow.h"
#include "VHFileTransfers.h"
#include "VHImageBrowserView.h"
#include "VHTreeView.h"
#include "VHLeftovers.h"
#include "VHThumbnailCache.h"
#include "VHThumbnailDelegate.h"
#include "VHUtils.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStackedLayout>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

void name(QWidget *widget, const QString &objectName, const QString &accessibleName)
{
    widget->setObjectName(objectName);
    widget->setAccessibleName(accessibleName);
}

} // namespace

// The order matters: the two views are built before the menus and signals that work with them, and
// modeChanged runs last because it uses the zoom slider, the preview and the buttons.
VHFileView::VHFileView(VHDatabase &store, Defaults *defaults, QThreadPool &pool, QObject *parent)
    : VHViewController(parent)
    , m_presenter(new VHFilePresenter(store, defaults, pool, this))
    , m_model(new VHFileListModel(*m_presenter, this))
{
    auto *surface = new VHColoredView;
    surface->setColor(Qt::white);
    name(surface, QStringLiteral("fileView"), tr("Attachments"));
    setView(surface);
    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *stackHolder = new QWidget;
    m_stack = new QStackedLayout(stackHolder);
    column->addWidget(stackHolder, 1);

    buildList();
    buildBrowser();

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("fileButtonBar"));
    auto *buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(8, 6, 8, 6);
    m_addButton = new QPushButton(tr("Add Files…"));
    name(m_addButton, QStringLiteral("fileAddButton"), tr("Add files"));
    m_exportButton = new QPushButton(tr("Export…"));
    name(m_exportButton, QStringLiteral("fileExportButton"), tr("Export the selected attachments"));
    m_quickLookButton = new QPushButton(tr("Quick Look"));
    name(m_quickLookButton, QStringLiteral("fileQuicklookButton"), tr("Quick Look"));
    m_sortButton = new QToolButton;
    m_sortButton->setText(tr("Sort"));
    name(m_sortButton, QStringLiteral("fileSortButton"), tr("Sort"));
    m_sortButton->setPopupMode(QToolButton::InstantPopup);
    m_sortButton->setFocusPolicy(Qt::StrongFocus);
    m_sortMenu = new QMenu(m_sortButton);
    m_sortMenu->setObjectName(QStringLiteral("fileSortMenu"));
    m_sortMenu->setAccessibleName(tr("Sort attachments"));
    m_sortButton->setMenu(m_sortMenu);
    m_zoom = new QSlider(Qt::Horizontal);
    name(m_zoom, QStringLiteral("imageZoomSlider"), tr("Thumbnail size"));
    m_zoom->setRange(96, 320);
    // Set before valueChanged is connected, so building the slider does not run changeZoom.
    m_zoom->setValue(160);
    // Each size renders every visible thumbnail again: a key press moves by a
    // step that shows.
    m_zoom->setSingleStep(16);
    m_zoom->setPageStep(32);
    m_zoom->setFixedWidth(140);
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_exportButton);
    buttons->addWidget(m_quickLookButton);
    buttons->addWidget(m_sortButton);
    buttons->addStretch(1);
    buttons->addWidget(m_zoom);
    column->addWidget(bar);

    m_transfers = new VHFileTransfers(store, *m_presenter, *surface, this);
    m_preview = new VHFilePreviewWindow(nullptr, surface);
    connect(m_preview, &VHFilePreviewWindow::closed, this, &VHFileView::previewClosed);

    connect(m_addButton, &QPushButton::clicked, this, &VHFileView::addItem);
    connect(m_exportButton, &QPushButton::clicked, this, &VHFileView::saveItems);
    connect(m_quickLookButton, &QPushButton::clicked, this, &VHFileView::quickLook);
    connect(m_zoom, &QSlider::valueChanged, this, &VHFileView::changeZoom);
    m_menus = new VHFileMenus(*m_presenter, *m_model, *surface, *m_sortMenu, *this, this);

    connect(m_presenter, &VHFilePresenter::modeChanged, this, &VHFileView::modeChanged);
    // A reset clears the selection and the current index of both views, so they are saved just
    // before it, as uuids because the rows may come back in another order. rowsChanged puts them
    // back.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_selectionToKeep = selectedItems();
        m_currentToKeep = m_model->uuidAt(activeView()->currentIndex().row());
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, &VHFileView::rowsChanged);
    connect(m_presenter, &VHFilePresenter::transferStarted, this, &VHFileView::updateButtons);
    connect(m_presenter, &VHFilePresenter::transferFinished, this, &VHFileView::transferFinished);
    connect(m_presenter, &VHFilePresenter::writeFailed, this, &VHFileView::showError);
    connect(m_presenter, &VHFilePresenter::previewReady, m_preview, &VHFilePreviewWindow::showContent);
    // Both views drag from the same model, so this one factory serves drags out of either. A null
    // result means that no drag data is available.
    m_model->setDragDataFactory([this](const QStringList &uuids) { return m_transfers->dragData(uuids); });
    // The signal reports later changes only; this first call brings the stack, the slider and the
    // buttons in line with the mode the presenter starts in.
    modeChanged();
}

VHFileView::~VHFileView()
{
    delete m_question.data();
}

QMessageBox *VHFileView::question() const
{
    // The question about deleting goes before one about a failed file when both are open.
    return m_question ? m_question.data() : m_transfers->question();
}

QDialog *VHFileView::progressPanel() const
{
    return m_transfers->progressPanel();
}

QStringList VHFileView::dragFolders() const
{
    return m_transfers->dragFolders();
}

void VHFileView::buildList()
{
    m_listPane = new QWidget;
    auto *layout = new QVBoxLayout(m_listPane);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new VHTreeView;
    name(m_list, QStringLiteral("attachmentList"), tr("Attachments"));
    m_list->setModel(m_model);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setIconSize(QSize(32, 32));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A double click is left out on purpose as an edit trigger, since it opens the preview; a name
    // is edited with the edit key or by a click on a row already selected.
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_list->setItemDelegateForColumn(VHFileListModel::NameColumn, new VHAttachmentNameDelegate(m_list));
    m_list->setDragEnabled(true);
    m_list->setAcceptDrops(true);
    m_list->setDragDropMode(QAbstractItemView::DragDrop);
    m_list->setDefaultDropAction(Qt::CopyAction);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->header()->setStretchLastSection(false);
    // The name takes the room the size and the dates do not need.
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // This has to follow the call for all sections, which would otherwise set the name column back
    // to fitting its contents.
    m_list->header()->setSectionResizeMode(VHFileListModel::NameColumn, QHeaderView::Stretch);
    m_list->header()->setSectionsClickable(false);
    // Two filters are needed: key presses go to the view itself, while drag and drop events go to
    // its viewport. The viewport's pointer is kept so that eventFilter can compare it without
    // asking the list.
    m_list->installEventFilter(this);
    m_listViewport = m_list->viewport();
    m_listViewport->installEventFilter(this);
    layout->addWidget(m_list);
    m_stack->addWidget(m_listPane);
    connect(m_list, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            quickLook();
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // Over empty space the index is invalid and its row is -1, which is passed on as it is.
        // The position is in viewport coordinates, as item views report it, so it is mapped from
        // the viewport and not from the list.
        QMenu *menu = contextMenuFor(m_list->indexAt(at).row());
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });
    // setModel gives the view a new selection model, so these connections can only be made after
    // it. Setting a model again would leave them on the old one.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &VHFileView::selectionChanged);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, &VHFileView::updatePreview);
}

void VHFileView::buildBrowser()
{
    m_browserPane = new QWidget;
    auto *layout = new QVBoxLayout(m_browserPane);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = new VHImageBrowserView;
    name(m_browser, QStringLiteral("imageBrowser"), tr("Pictures"));
    m_browser->setModel(m_model);
    m_browser->setViewMode(QListView::IconMode);
    m_browser->setMovement(QListView::Static);
    m_browser->setResizeMode(QListView::Adjust);
    m_browser->setUniformItemSizes(true);
    m_browser->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // F2 and Rename edit a picture's title; a click opens nothing, it selects
    // and drags.
    m_browser->setEditTriggers(QAbstractItemView::EditKeyPressed);
    m_browser->setItemDelegate(new VHThumbnailDelegate(*m_presenter->thumbnails(), m_browser));
    // A grid cell is the thumbnail plus 12 pixels in width, and the title's height plus 12 pixels
    // in height. changeZoom uses the same sum, so the two must be changed together.
    m_browser->setGridSize(m_presenter->thumbnails()->cellSize() + QSize(12, VHThumbnailDelegate::titleHeight + 12));
    m_browser->setDragEnabled(true);
    m_browser->setAcceptDrops(true);
    m_browser->setDragDropMode(QAbstractItemView::DragDrop);
    m_browser->setDefaultDropAction(Qt::CopyAction);
    m_browser->setContextMenuPolicy(Qt::CustomContextMenu);
    m_browser->setFrameShape(QFrame::NoFrame);
    m_browser->installEventFilter(this);
    m_browserViewport = m_browser->viewport();
    m_browserViewport->installEventFilter(this);
    layout->addWidget(m_browser);
    m_stack->addWidget(m_browserPane);
    connect(m_browser, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            quickLook();
    });
    connect(m_browser, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = m_browser->indexAt(at);
        if (!index.isValid())
            m_browser->clearSelection(); // a click on the background
        QMenu *menu = contextMenuFor(index.row());
        menu->popup(m_browser->viewport()->mapToGlobal(at));
    });
    connect(m_browser->selectionModel(), &QItemSelectionModel::selectionChanged, this, &VHFileView::selectionChanged);
    connect(m_browser->selectionModel(), &QItemSelectionModel::currentChanged, this, &VHFileView::updatePreview);
    // The thumbnail of a cell that is scrolled away is not wanted any more
    // urgently; the ones painted next come first (newest request first).
}

bool VHFileView::canRenameAttachment() const
{
    const QAbstractItemView *view = activeView();
    return view && canRename(view->currentIndex().row(), m_model->uuidAt(view->currentIndex().row()));
}

// The row must still hold the given uuid: after a refill the same row may belong to another
// attachment. The lock is checked here too, so both ways of renaming respect it.
bool VHFileView::canRename(int row, const QString &uuid) const
{
    return !m_locked && !uuid.isEmpty() && m_model->uuidAt(row) == uuid
        && (m_model->index(row, VHFileListModel::NameColumn).flags() & Qt::ItemIsEditable);
}

void VHFileView::renameAttachment()
{
    if (const QAbstractItemView *view = activeView())
        renameAttachment(m_model->uuidAt(view->currentIndex().row()));
}

void VHFileView::renameAttachment(const QString &uuid)
{
    // The row is looked up afresh from the uuid, because rows may have moved since the caller got
    // it. An attachment that has gone fails canRename and nothing happens.
    const int row = m_model->rowOf(uuid);
    QAbstractItemView *view = activeView();
    if (!view || !canRename(row, uuid))
        return;
    const QModelIndex name = m_model->index(row, VHFileListModel::NameColumn);
    // Scrolled into view first, so that the editor opens where the user can see it.
    view->scrollTo(name);
    view->setCurrentIndex(name);
    view->edit(name);
}

// The mode decides, not the page the stack shows, so the answer is already the new view before
// modeChanged has switched the stack.
QAbstractItemView *VHFileView::activeView() const
{
    if (m_presenter->imageMode())
        return m_browser;
    return m_list;
}

// ---------------------------------------------------------------------------
// Showing

void VHFileView::changeItem(const VHItemPtr &item, bool, bool, bool)
{
    // The preview shows an attachment of the item being left, so it closes before the presenter
    // moves on.
    if (m_preview->isVisible())
        m_preview->close();
    m_presenter->setItem(item);
    updateButtons();
}

void VHFileView::update()
{
    m_presenter->reload();
}

void VHFileView::close()
{
    if (m_preview->isVisible())
        m_preview->close();
    // Decrypted copies made for drags are removed as soon as the pane closes, not only when the
    // view is destroyed.
    m_transfers->removeDragFolders();
}

void VHFileView::placeInTabChainAfter(QWidget *anchor)
{
    // Tab order is set between widgets that take focus: the pane itself does
    // not, so the chain goes on from the last one before it that does.
    QWidget *previous = anchor;
    // Walks backwards to the nearest widget that takes focus and lies outside this pane; linking
    // the chain to one of the pane's own widgets would tie it into itself. If the walk comes round
    // to the anchor there is no such widget, and the tab order is left alone.
    while (previous && (previous->focusPolicy() == Qt::NoFocus || view()->isAncestorOf(previous))) {
        previous = previous->previousInFocusChain();
        if (previous == anchor)
            return;
    }
    if (!previous)
        return;
    // Both views are in the chain although only one page shows at a time: Tab skips hidden
    // widgets, so the order needs no change when the mode does. The buttons follow as they stand
    // in the bar.
    QWidget *const chain[] = {m_list, m_browser, m_addButton, m_exportButton, m_quickLookButton, m_sortButton, m_zoom};
    for (QWidget *next : chain) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    }
}

void VHFileView::setLocked(bool locked)
{
    // This flag is what holds back quickLook and canRename while locked; a preview that is already
    // open is closed separately below.
    m_locked = locked;
    if (locked && m_preview->isVisible())
        m_preview->close();
    m_browser->setVisible(!locked);
}

void VHFileView::modeChanged()
{
    const bool imageMode = m_presenter->imageMode();
    m_stack->setCurrentWidget(imageMode ? m_browserPane : m_listPane);
    m_zoom->setVisible(imageMode);
    // The preview's keys must go to the view now showing, or they would move through the hidden
    // one.
    m_preview->setKeyTarget(activeView());
    updateButtons();
}

void VHFileView::rowsChanged()
{
    // The selection survives a refill; attachments that are gone drop out.
    QAbstractItemView *active = activeView();
    QItemSelection selection;
    // A negative row means that the attachment has gone. With a, b and c selected and b deleted, a
    // and c are selected again. The range spans all columns, so that whole rows are marked in the
    // list.
    for (const QString &uuid : std::as_const(m_selectionToKeep)) {
        const int row = m_model->rowOf(uuid);
        if (row >= 0)
            selection.select(m_model->index(row, 0), m_model->index(row, VHFileListModel::ColumnCount - 1));
    }
    if (!selection.isEmpty())
        active->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // The keyboard goes on from where it was, not from the top.
    if (const int current = m_model->rowOf(m_currentToKeep); current >= 0)
        active->selectionModel()->setCurrentIndex(m_model->index(current, 0), QItemSelectionModel::NoUpdate);
    m_selectionToKeep.clear();
    m_currentToKeep.clear();
    // A selection model emits no signal when its model's reset clears it. If nothing was restored,
    // only these two calls tell the buttons and the preview that the selection is empty.
    updateButtons();
    updatePreview();
}

void VHFileView::updateButtons()
{
    const bool open = m_presenter->hasItem() && !m_presenter->isTrashed();
    // Adding is offered for an item that is neither in the trash nor new, the preview also for a
    // new one. Export stays visible and is only disabled.
    m_addButton->setVisible(open && !m_presenter->isNewItem());
    m_quickLookButton->setVisible(open);
    // Export writes the selection: with none it would do nothing.
    m_exportButton->setEnabled(!m_presenter->isTransferring() && !selectedItems().isEmpty());
    m_addButton->setEnabled(!m_presenter->isTransferring());
}

QStringList VHFileView::selectedItems() const
{
    QAbstractItemView *active = activeView();
    QList<int> rows;
    // The list selects whole rows, so each selected row appears once per column; taking column 0
    // alone counts it once.
    for (const QModelIndex &index : active->selectionModel()->selectedIndexes()) {
        if (index.column() == 0)
            rows.append(index.row());
    }
    // The selection model returns indexes in no promised order. Rows picked as 4, 1, 2 become 1,
    // 2, 4, so exports and the preview's position follow the order on screen.
    std::sort(rows.begin(), rows.end());
    QStringList uuids;
    for (int row : rows)
        uuids.append(m_model->uuidAt(row));
    return uuids;
}

QMenu *VHFileView::contextMenuFor(int row)
{
    return m_menus->contextMenuFor(row);
}

// ---------------------------------------------------------------------------
// Sorting and zoom

void VHFileView::sortBy(VHSortKey sorting)
{
    m_selectionToKeep = selectedItems();
    m_presenter->sortBy(sorting);
}

void VHFileView::setSortDescending(bool descending)
{
    m_selectionToKeep = selectedItems();
    m_presenter->setSortDescending(descending);
}

void VHFileView::changeZoom(int cellWidth)
{
    // The cell is eight parts wide to seven high, in whole pixels: the slider's range of 96 to 320
    // gives heights of 84 to 280. At 160 the cell is 160 by 140, and the grid 172 wide and 152
    // plus the title's height high.
    const QSize cell(cellWidth, cellWidth * 7 / 8);
    m_presenter->thumbnails()->setCellSize(cell);
    m_browser->setGridSize(cell + QSize(12, VHThumbnailDelegate::titleHeight + 12));
    m_browser->viewport()->update();
}

// ---------------------------------------------------------------------------
// Transfers

void VHFileView::addItem()
{
    m_transfers->addFiles();
}

void VHFileView::saveItems()
{
    m_transfers->exportFiles(selectedItems());
}

void VHFileView::addURLs(const QStringList &paths)
{
    m_transfers->addURLs(paths);
}

void VHFileView::writeItems(const QStringList &uuids, const QString &folder)
{
    m_transfers->writeItems(uuids, folder);
}

void VHFileView::transferFinished(const VHFileTransfer::Result &result)
{
    // The sheet and any failure question go first, so that an error box opened below does not
    // share the screen with them.
    m_transfers->transferEnded();
    updateButtons();
    // The add and export buttons are disabled while a transfer runs, which
    // sends the keyboard on along the button bar: it goes back to the
    // attachments (after an import, the new ones are there).
    if (QWidget *focus = QApplication::focusWidget();
        focus && view()->isAncestorOf(focus) && qobject_cast<QAbstractButton *>(focus))
        activeView()->setFocus();
    // This error is why the transfer as a whole could not run. Single files that failed were
    // already asked about while it ran.
    if (!result.error.isEmpty())
        showError(result.error);
}

void VHFileView::showError(const QString &message)
{
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Attachments"), message, QMessageBox::Ok, view());
    box->setObjectName(QStringLiteral("attachmentError"));
    box->setAccessibleName(tr("Attachment error"));
    if (QAbstractButton *ok = box->button(QMessageBox::Ok))
        name(ok, QStringLiteral("okButton"), tr("OK"));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Opened without blocking, so the signal that led here returns at once; the box deletes itself
    // when closed.
    box->open();
}

void VHFileView::deleteItems()
{
    confirmDelete(selectedItems());
}

void VHFileView::confirmDelete(const QStringList &uuids)
{
    if (uuids.isEmpty() || m_presenter->isTrashed())
        return;
    // A new question replaces one still open, so no older answer can delete another set of
    // attachments.
    delete m_question.data();
    VHAlertRequest request;
    request.objectName = QStringLiteral("deleteQuestion");
    if (uuids.size() == 1) {
        const int row = m_model->rowOf(uuids.first());
        // The attachment may have gone since the caller took its uuid; the question then shows an
        // empty name instead of reading a row that does not exist.
        const QString title = row >= 0 ? m_presenter->rows().at(row).title : QString();
        request.message = tr("Are you sure you want to permanently delete the item \"%1\"?").arg(title);
    } else {
        request.message = tr("Are you sure you want to permanently delete the %n item(s)?", nullptr, int(uuids.size()));
    }
    request.informativeText = tr("This operation cannot be undone.");
    request.buttons = {{tr("Cancel"), VHAlertRole::Cancel, QStringLiteral("cancelButton")},
                       {tr("Delete"), VHAlertRole::Destroy, QStringLiteral("deleteButton")}};
    // The uuids are captured by value: the answer deletes what the question named, even if the
    // selection has changed meanwhile. Every answer but Delete leaves the attachments alone.
    m_question = VHAlert::show(view(), request, [this, self = QPointer<VHFileView>(this), uuids](VHAlertRole answer) {
        if (self && answer == VHAlertRole::Destroy)
            m_presenter->deleteFiles(uuids);
    });
}

// ---------------------------------------------------------------------------
// Preview

void VHFileView::quickLookUnlessShown()
{
    // quickLook closes a preview that is already open, so a caller that only wants it open has to
    // check first.
    if (!m_preview->isVisible())
        quickLook();
}

void VHFileView::quickLook()
{
    if (m_preview->isVisible()) {
        m_preview->close();
        return;
    }
    if (m_locked)
        return;
    // The keyboard's row counts when nothing is selected: Tab into the list
    // makes a row current without selecting it.
    QAbstractItemView *active = activeView();
    // The preview works from the selection alone, so the current row is selected before it is
    // opened. If there is no current row either, the next check ends here without showing
    // anything.
    if (selectedItems().isEmpty() && active->currentIndex().isValid())
        active->selectionModel()->select(active->currentIndex(),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (selectedItems().isEmpty())
        return;
    activeView()->setFocus();
    m_preview->setKeyTarget(activeView());
    // Placed only the first time, so that a preview the user has moved opens again where it was
    // left.
    if (!m_previewPlaced) {
        // Over the window it belongs to, all of it on that screen: left to the
        // window manager it may open half off the screen.
        m_previewPlaced = true;
        const QRect owner = view()->window()->frameGeometry();
        QRect frame(QPoint(), m_preview->size());
        frame.moveCenter(owner.center());
        if (const QScreen *screen = view()->screen()) {
            const QRect room = screen->availableGeometry();
            // On a screen from 0 to 1919, a preview 800 wide centred at 100 would start at about
            // -300 and is moved to 0; the furthest start to the right is 1119. The inner max keeps
            // the upper bound from falling below the lower one, which std::clamp does not allow: a
            // preview wider than the screen starts at its left edge.
            frame.moveLeft(std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() - frame.width())));
            frame.moveTop(std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() - frame.height())));
        }
        m_preview->move(frame.topLeft());
    }
    // Shown before it is filled, because updatePreview returns at once while the window is hidden.
    m_preview->show();
    m_preview->raise();
    // Forgetting the last selection makes updatePreview load again, even if the same attachment
    // was shown before the window closed.
    m_previewItems.clear();
    updatePreview();
}

void VHFileView::updatePreview()
{
    if (!m_preview->isVisible())
        return;
    const QStringList items = selectedItems();
    if (items.isEmpty()) {
        m_previewItems.clear();
        m_preview->showLoading(QString(), tr("Nothing selected"), 0, 0);
        return;
    }
    QAbstractItemView *active = activeView();
    QString current = m_model->uuidAt(active->currentIndex().row());
    // The current row need not be selected, for instance after a Ctrl click has taken it out of
    // the selection. The first selected attachment is shown then.
    if (!items.contains(current))
        current = items.first();
    // One move of the keyboard can bring both a selection and a current change, and each ends up
    // here; the second finds nothing new and does not load again.
    if (items == m_previewItems && current == m_preview->shownUuid())
        return;
    m_previewItems = items;
    const int row = m_model->rowOf(current);
    // The position counts from 1: the second of five selected attachments is shown as 2 and 5. The
    // title appears at once, and the content follows through previewReady.
    m_preview->showLoading(current, m_presenter->rows().at(row).title, int(items.indexOf(current)) + 1,
                           int(items.size()));
    m_presenter->loadPreview(current, VHFilePreviewWindow::maxImageSize());
}

void VHFileView::selectionChanged()
{
    updateButtons();
    updatePreview();
}

void VHFileView::previewClosed()
{
    m_previewItems.clear();
    // The keyboard goes back to the attachments the preview was moving through.
    QWidget *active = QApplication::activeWindow();
    // If the user has already gone to another window of the program, the focus stays there and is
    // not pulled back.
    if (!active || active == m_preview) {
        activeView()->activateWindow();
        activeView()->setFocus();
    }
}

// ---------------------------------------------------------------------------
// Keys and drops

bool VHFileView::eventFilter(QObject *watched, QEvent *event)
{
    // buildList installs this filter while m_browser is still null, so events can arrive before
    // both views exist.
    if (!m_list || !m_browser) // still being built
        return false;
    if ((watched == m_list || watched == m_browser) && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Taken before the view, which would use Space for selecting. With a modifier held, the
        // key is left to the view.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            quickLook();
            return true;
        }
        if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) && key->modifiers() == Qt::NoModifier) {
            // This only opens the question; nothing is deleted until it is answered.
            deleteItems();
            return true;
        }
        // The preview may not have the keyboard (the window manager decides):
        // Escape closes it from the view as well.
        if (key->key() == Qt::Key_Escape && m_preview->isVisible()) {
            m_preview->close();
            return true;
        }
        // All other keys, such as the arrows and the edit key, go on to the view itself.
        return false;
    }
    // Only pointers are compared: the window may be tearing these widgets
    // down, and a viewport still sends events after its list has gone.
    if (watched == m_listViewport || watched == m_browserViewport) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        {
            // The source is null for a drag from another program. A drag from either view counts
            // as our own, whichever of them it is over.
            const QObject *source = static_cast<QDropEvent *>(event)->source();
            // handleDrag returns true for every event, so the views' own drop handling does not
            // see these three types.
            return m_transfers->handleDrag(
                watched == m_listViewport ? static_cast<QAbstractItemView *>(m_list) : m_browser, event,
                source == m_list || source == m_browser);
        }
        default:
            break;
        }
    }
    return VHViewController::eventFilter(watched, event);
}
