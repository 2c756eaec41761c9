/*
 * Joins the search field, the kind box and the list, and turns keys, pointer moves and finished
 * builds into a current row and the signals for choosing, cancelling and speaking. prepare()
 * starts a new request; it and each change of query ask the presenter for a refresh, whose rows
 * arrive later in listReady(), where the current row is set again. Two rows are tracked: the
 * current one, which Return chooses, and the one under the pointer, which comes first for the Edit
 * button. The user's own move is remembered by uuid, since row numbers do not survive a rebuild.
 */
#include "VHChooserView.h"

#include "VHChooserCell.h"
#include "VHChooserListAccessible.h"
#include "VHChooserList.h"
#include "VHChooserPresenter.h"
#include "VHHelperText.h"
#include "VHTableView.h"

#include <QAccessible>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

// The label and the Edit button are children of the list and its viewport, so m_tableView has to
// be declared before them: members are initialized in the order of declaration.
VHChooserView::VHChooserView(VHChooserPresenter &presenter, QWidget *parent)
    : QWidget(parent)
    , m_presenter(presenter)
    , m_searchField(new QLineEdit(this))
    , m_chooserButton(new QComboBox(this))
    , m_tableView(new VHTableView(this))
    , m_placeholderLabel(new QLabel(m_tableView))
    , m_editButton(new QToolButton(m_tableView->viewport()))
{
    // Before anything touches the list: Qt keeps the interface it found first.
    static const bool accessible = [] {
        // A static's initializer runs once, so further views do not install the factory again.
        QAccessible::installFactory(&VHChooserListAccessible::factory);
        return true;
    }();
    Q_UNUSED(accessible)
    setObjectName(QStringLiteral("itemView"));
    setAccessibleName(tr("Choose a login"));

    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setAccessibleName(tr("Search"));
    m_searchField->setPlaceholderText(tr("Search"));
    m_searchField->setClearButtonEnabled(true);
    // The clear button is made by Qt inside the field and exists only once it has been enabled, so
    // it is looked up here to be named.
    for (QToolButton *clear : m_searchField->findChildren<QToolButton *>()) {
        clear->setObjectName(QStringLiteral("clearSearchButton"));
        clear->setAccessibleName(tr("Clear search"));
    }
    m_searchField->installEventFilter(this);

    m_chooserButton->setObjectName(QStringLiteral("chooserButton"));
    m_chooserButton->setAccessibleName(tr("Show"));
    // The kind codes travel as item data: activated reads them back, and findData() turns a kind
    // into its index.
    m_chooserButton->addItem(tr("Web Logins"), qint64(VHChooserList::WebLogins));
    m_chooserButton->addItem(tr("Wallet"), qint64(VHChooserList::Wallet));
    m_chooserButton->addItem(tr("Favorites"), qint64(VHChooserList::Favorites));

    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setAccessibleName(tr("Logins"));
    m_tableView->setModel(m_presenter.model());
    m_tableView->setItemDelegate(new VHChooserCell(m_tableView));
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setUniformItemSizes(false);
    // Without tracking, moves would be reported only with a button held down, and the Edit button
    // could not follow the pointer.
    m_tableView->setMouseTracking(true);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Mouse events go to the viewport and key events to the list itself, so both are filtered.
    m_tableView->viewport()->installEventFilter(this);
    m_tableView->installEventFilter(this);

    m_placeholderLabel->setObjectName(QStringLiteral("placeholderLabel"));
    m_placeholderLabel->setTextFormat(Qt::RichText);
    m_placeholderLabel->setText(VHHelperText::decorated(tr("No [items]")));
    m_placeholderLabel->setAccessibleName(VHHelperText::plain(tr("No [items]")));
    m_placeholderLabel->setAlignment(Qt::AlignCenter);
    m_placeholderLabel->setStyleSheet(QStringLiteral("color: #a8a8a8;"));
    m_placeholderLabel->hide();

    m_editButton->setObjectName(QStringLiteral("editButton"));
    m_editButton->setText(tr("Edit"));
    m_editButton->setAccessibleName(tr("Edit in Kelva"));
    m_editButton->setAutoRaise(true);
    m_editButton->setCursor(Qt::PointingHandCursor);
    m_editButton->hide();

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 8, 8, 4);
    bar->addWidget(m_searchField, 1);
    bar->addWidget(m_chooserButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(m_tableView, 1);
    setTabOrder(m_searchField, m_chooserButton);
    setTabOrder(m_chooserButton, m_tableView);
    setTabOrder(m_tableView, m_editButton);

    connect(&m_presenter, &VHChooserPresenter::listReady, this, &VHChooserView::listReady);
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Another query: Return goes back to choosing its first row.
        m_movedToUuid.clear();
        m_announceListing = true;
        m_presenter.setSearchText(text);
        m_presenter.refresh();
    });
    // activated comes from the user only, so setCurrentIndex() in prepare() and in the kindChanged
    // handler starts no second refresh.
    connect(m_chooserButton, &QComboBox::activated, this, [this](int index) {
        m_movedToUuid.clear();
        m_announceListing = true;
        m_presenter.setKind(m_chooserButton->itemData(index).toLongLong());
        m_presenter.refresh();
    });
    connect(&m_presenter, &VHChooserPresenter::kindChanged, this, [this](qint64 kind) {
        m_chooserButton->setCurrentIndex(m_chooserButton->findData(kind));
    });
    connect(m_tableView, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (m_presenter.model()->isChoosable(index.row()))
            Q_EMIT chosen(index.row());
    });
    // The row is worked out at the click, so it is the one the button stands on, under the pointer
    // or current.
    connect(m_editButton, &QToolButton::clicked, this, [this] { m_presenter.edit(editRow()); });
    connect(m_tableView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // The row under the pointer changes as the list scrolls under it.
        const QPoint at = m_tableView->viewport()->mapFromGlobal(QCursor::pos());
        // Blank space below the rows gives an invalid index, whose row is -1 as well.
        m_highlightedRow = m_tableView->viewport()->rect().contains(at) ? m_tableView->indexAt(at).row() : -1;
        placeEditButton();
    });
    // setModel() created this selection model, so the connection has to come after it; setting
    // another model would replace the selection model and leave this connection behind.
    connect(m_tableView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { placeEditButton(); });
}

// Resets the view for a request from the given host. The search text, the pointer row and the
// user's move are dropped, while the kind chosen earlier is kept.
void VHChooserView::prepare(const QString &hostName)
{
    // Otherwise clear() would run the textChanged handler and start a build for the previous host;
    // the presenter's search text is therefore emptied by hand.
    const QSignalBlocker blocker(m_searchField);
    m_searchField->clear();
    m_presenter.setSearchText(QString());
    m_presenter.setHostName(hostName);
    setAccessibleName(hostName.isEmpty() ? tr("Choose a login") : tr("Choose a login for %1").arg(hostName));
    m_chooserButton->setCurrentIndex(m_chooserButton->findData(m_presenter.query().kind));
    m_highlightedRow = -1;
    m_movedToUuid.clear();
    m_announceListing = true;
    m_presenter.refresh();
}

void VHChooserView::focusSearch()
{
    m_searchField->setFocus(Qt::OtherFocusReason);
}

bool VHChooserView::isPlaceholderShown() const
{
    // Asks whether the label would show if the list did, so the answer holds before the window is
    // open.
    return m_placeholderLabel->isVisibleTo(m_tableView);
}

int VHChooserView::currentRow() const
{
    return m_tableView->currentIndex().isValid() ? m_tableView->currentIndex().row() : -1;
}

void VHChooserView::listReady()
{
    VHChooserListModel *model = m_presenter.model();
    m_placeholderLabel->setVisible(model->rowCount() == 0);
    m_placeholderLabel->setGeometry(m_tableView->rect());
    // Return chooses the first row until the user moves; then the row they moved
    // to, for as long as it is listed.
    int current = -1;
    // If the user had moved to row 3 and a rebuild puts that item in row 5, row 5 becomes current.
    if (!m_movedToUuid.isEmpty()) {
        for (int row = 0; row < model->rowCount() && current < 0; ++row) {
            if (model->isChoosable(row) && model->rowAt(row)->uuid == m_movedToUuid)
                current = row;
        }
    }
    if (current < 0) {
        // The item is no longer listed. Forgetting it keeps the current row from jumping back
        // should a later list hold it again.
        m_movedToUuid.clear();
        current = model->nextChoosable(0, 1);
    }
    if (current >= 0)
        m_tableView->setCurrentIndex(model->index(current));
    // The old number may now mean another item, so the Edit button goes to the current row until
    // the pointer moves.
    m_highlightedRow = -1;
    placeEditButton();
    // Said once the list for the last key typed is there, not for each key.
    if (m_announceListing && !m_presenter.isBuilding()) {
        // A rebuild that no change of query asked for, such as one after a store reload, finds the
        // flag down and stays silent.
        m_announceListing = false;
        const int count = model->choosableCount();
        // A count above zero means nextChoosable() found a row, so `current` is valid wherever
        // rowText() is used.
        Q_EMIT announcement(count == 0 ? VHHelperText::plain(tr("No [items]"))
                                       : tr("%n item(s). %1 selected.", nullptr, count).arg(rowText(current)));
    }
}

QString VHChooserView::rowText(int row) const
{
    return m_presenter.model()->index(row).data(Qt::AccessibleTextRole).toString();
}

void VHChooserView::moveCurrent(int step)
{
    VHChooserListModel *model = m_presenter.model();
    const int from = currentRow();
    // The search starts one row on. With a separator at row 1, Down from 0 starts at 1 and lands
    // on 2; Down from a last row 2 starts at 3, gets -1 and falls back to 2.
    int next = from < 0 ? model->nextChoosable(0, 1) : model->nextChoosable(from + step, step);
    if (next < 0)
        next = from;
    // Still negative only when there was no current row and nothing can be chosen.
    if (next < 0)
        return;
    makeCurrent(next);
    // The list, when it has the keyboard, tells of its new row itself. At
    // either end the row stays and is said again: its place says it is the last.
    if (!m_tableView->hasFocus())
        Q_EMIT announcement(tr("%1, %2 of %3")
                                .arg(rowText(next))
                                .arg(model->choosablePosition(next))
                                .arg(model->choosableCount()));
}

void VHChooserView::moveToRow(int row)
{
    if (m_presenter.model()->isChoosable(row))
        makeCurrent(row);
}

// The row must be choosable, as rowAt() is used without a null check; both callers see to that.
void VHChooserView::makeCurrent(int row)
{
    VHChooserListModel *model = m_presenter.model();
    m_movedToUuid = model->rowAt(row)->uuid;
    m_tableView->setCurrentIndex(model->index(row));
    // Scrolling may fire valueChanged, which works out the row under the pointer afresh.
    m_tableView->scrollTo(model->index(row));
}

void VHChooserView::chooseRow(int row)
{
    if (!m_presenter.model()->isChoosable(row))
        return;
    // The row is made current first, so the view shows the same row that chosen() reports.
    moveToRow(row);
    chooseCurrent();
}

void VHChooserView::chooseCurrent()
{
    const int row = currentRow();
    // With no current row this asks about -1, which is not choosable, so Return in an empty list
    // does nothing.
    if (m_presenter.model()->isChoosable(row))
        Q_EMIT chosen(row);
}

int VHChooserView::editRow() const
{
    // A separator under the pointer counts too: the button then hides instead of going back to the
    // current row.
    return m_highlightedRow >= 0 ? m_highlightedRow : currentRow();
}

void VHChooserView::placeEditButton()
{
    const int row = editRow();
    if (!m_presenter.model()->isChoosable(row)) {
        m_editButton->hide();
        return;
    }
    const QRect rect = m_tableView->visualRect(m_presenter.model()->index(row));
    const QSize size = m_editButton->sizeHint();
    // Both rectangles are in viewport coordinates, as the button is the viewport's child. For a
    // row with right edge 299, top 40 and height 44, a button of 50 by 20 goes to x 299 - 50 - 8 =
    // 241 and y 40 + 12 = 52.
    m_editButton->move(rect.right() - size.width() - 8, rect.top() + (rect.height() - size.height()) / 2);
    m_editButton->show();
    m_editButton->raise();
}

void VHChooserView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The label lies over the list outside any layout, so it has to be sized by hand.
    m_placeholderLabel->setGeometry(m_tableView->rect());
    placeEditButton();
}

bool VHChooserView::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps these keys from the field and the list, so Up, Down and Return work
    // alike in both; other keys pass on.
    if (event->type() == QEvent::KeyPress && (watched == m_searchField || watched == m_tableView)) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Down:
            moveCurrent(1);
            return true;
        case Qt::Key_Up:
            moveCurrent(-1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            chooseCurrent();
            return true;
        case Qt::Key_Escape:
            // Search text first goes, with the window kept, so a user who typed
            // does not lose the window by accident; then Escape closes it.
            if (watched == m_searchField && !m_searchField->text().isEmpty())
                m_searchField->clear();
            else
                Q_EMIT cancelRequested();
            return true;
        default:
            break;
        }
    }
    // The pointer is only watched here: the events go on to the list, which still needs them for
    // clicks.
    if (watched == m_tableView->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            const int row = m_tableView->indexAt(at).row();
            // Moves within one row are ignored, so the button is placed only when the row changes.
            if (row != m_highlightedRow) {
                m_highlightedRow = row;
                placeEditButton();
            }
        } else if (event->type() == QEvent::Leave) {
            // Going onto the Edit button is no Leave, since it is a child of the viewport, so the
            // button does not slip away from the pointer.
            m_highlightedRow = -1;
            placeEditButton();
        }
    }
    return QWidget::eventFilter(watched, event);
}
