/*
 * Shows the popovers that belong to a field's value and runs what is chosen in them. Outside edit
 * mode a click leads through a short timer to the list of actions, and from there to copying,
 * revealing, the history or opening an address. In edit mode an opened field asks for the
 * generator or brings up the date picker. m_clickedRowItem is the row the actions work on and
 * m_dateRowKey the one a picked date goes to; closing the popover concerned clears them. Rows are
 * looked up by key, as their positions can change. Copying, opening addresses, editing and the
 * generator are requested through signals.
 */
#include "VHItemDetailPopovers.h"

#include "VHAnnouncer.h"
#include "VHDetailCellDelegate.h"
#include "VHDetailPresenter.h"
#include "VHDetailTableModel.h"
#include "VHDetailTableView.h"
#include "VHItemData.h"
#include "VHItemDateFrormater.h"
#include "VHPopover.h"
#include "VHTiming.h"
#include "VHTypes.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

// The pane is the QObject parent and so deletes this object. It must have a layout by the time a
// password or date field opens, since both cases activate it before a popover is placed.
VHItemDetailPopovers::VHItemDetailPopovers(
    QWidget *pane, VHDetailPresenter *presenter, VHDetailTableView *table, VHDetailTableModel *model)
    : QObject(pane)
    , m_pane(pane)
    , m_presenter(presenter)
    , m_table(table)
    , m_model(model)
    , m_actionPopover(new VHPopover(pane))
    , m_copyFeedback(new VHPopover(pane))
    , m_historyPopover(new VHPopover(pane))
    , m_historyTable(new QTableWidget(0, 2))
    , m_datePopover(new VHPopover(pane))
    , m_datePicker(new QCalendarWidget)
{
    m_actionPopover->setObjectName(QStringLiteral("actionPopover"));
    m_actionPopover->setAccessibleName(tr("Field actions"));
    // A click on another value moves the popover there; the table decides.
    m_actionPopover->setPassThroughWidget(m_table);
    // Whoever closes the popover, the row is forgotten. Code that needs it after close() keeps a
    // copy or finds the row number first.
    connect(m_actionPopover, &VHPopover::closed, this, [this] { m_clickedRowItem.reset(); });

    m_copyFeedback->setObjectName(QStringLiteral("copyFeedbackPopover"));
    m_copyFeedback->setAccessibleName(tr("Copied"));
    m_copyFeedback->setTakesFocus(false);
    m_copyFeedback->setPassThroughWidget(m_table);
    auto *copied = new QLabel(tr("Copied"));
    copied->setObjectName(QStringLiteral("copyFeedbackLabel"));
    copied->setContentsMargins(10, 4, 10, 4);
    m_copyFeedback->setContentWidget(copied);
    // Single shot, and started again at each copy, so the word stays for the full time after the
    // latest one.
    m_copyFeedbackTimer.setSingleShot(true);
    connect(&m_copyFeedbackTimer, &QTimer::timeout, m_copyFeedback, &QWidget::close);

    m_historyPopover->setObjectName(QStringLiteral("historyPopover"));
    m_historyPopover->setAccessibleName(tr("Password history"));
    m_historyTable->setObjectName(QStringLiteral("historyTable"));
    m_historyTable->setAccessibleName(tr("Password history"));
    m_historyTable->horizontalHeader()->hide();
    m_historyTable->verticalHeader()->hide();
    m_historyTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_historyTable->setSelectionMode(QAbstractItemView::NoSelection);
    m_historyTable->setShowGrid(false);
    m_historyTable->setFrameShape(QFrame::NoFrame);
    m_historyTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // showHistory multiplies this height by the number of entries to size the table, so the rows
    // have to keep to it.
    m_historyTable->verticalHeader()->setDefaultSectionSize(HistoryRowHeight);
    m_historyPopover->setContentWidget(m_historyTable);

    m_datePopover->setObjectName(QStringLiteral("datePickerPopover"));
    m_datePopover->setAccessibleName(tr("Date picker"));
    m_datePopover->setTakesFocus(false); // typing goes on in the field
    m_datePopover->setPassThroughWidget(m_table);
    m_datePicker->setObjectName(QStringLiteral("datePicker"));
    m_datePicker->setAccessibleName(tr("Date"));
    m_datePicker->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_datePopover->setContentWidget(m_datePicker);
    // A click in the picker leaves the keyboard in the field, which stays open;
    // the keyboard reaches the picker through Alt+Down.
    m_datePicker->setFocusPolicy(Qt::NoFocus);
    // A focus policy is not inherited: the calendar's buttons and day grid have their own and
    // would take the keyboard at a click.
    for (QWidget *part : m_datePicker->findChildren<QWidget *>())
        part->setFocusPolicy(Qt::NoFocus);
    // A click on a day, or Return on the day the keyboard chose.
    connect(m_datePicker, &QCalendarWidget::clicked, this, &VHItemDetailPopovers::datePickerAction);
    connect(m_datePicker, &QCalendarWidget::activated, this, &VHItemDetailPopovers::datePickerAction);
    connect(m_datePopover, &VHPopover::closed, this, [this] {
        // The key is taken out before anything else, so a pick that comes after the close finds no
        // row. Focus that has already moved to another field stays there, because the condition
        // below then fails.
        const QString key = std::exchange(m_dateRowKey, QString());
        // Closed from inside (Escape there): the field it belongs to takes the
        // keyboard back, opened again when it closed as the picker took it.
        QWidget *focus = QApplication::focusWidget();
        if (!key.isEmpty() && m_presenter->editMode() && (!focus || m_datePopover->isAncestorOf(focus)))
            reopenField(key);
    });

    m_actionTimer.setSingleShot(true);
    connect(&m_actionTimer, &QTimer::timeout, this, [this] {
        // The row may have gone with an update since the click.
        const int row = m_clickedRowItem ? m_model->rowOfKey(m_clickedRowItem->key()) : -1;
        // Comparing the pointers also turns down a new row object that an update put under the
        // same key.
        if (row >= 0 && m_model->rowAt(row) == m_clickedRowItem && m_pane->isVisible())
            doShowActionPopover(row);
    });
    connect(m_table, &VHDetailTableView::editorOpened, this, &VHItemDetailPopovers::editorOpened);
    connect(m_table, &VHDetailTableView::clicked, this, &VHItemDetailPopovers::tableClicked);
    // The keyboard has no double click to wait for, so the actions open without the delay.
    connect(m_table, &VHDetailTableView::activatedByKeyboard, this, [this](int, int row) {
        const VHRowItemPtr item = m_model->rowAt(row);
        if (!item || !item->isSavable())
            return;
        showActionPopover(row);
    });
}

// For example, a click on value A remembers it and starts the timer, which opens A's actions. A
// click on B then moves them to B at once, and another click on B closes them. A single click
// outside the value column changes nothing.
void VHItemDetailPopovers::tableClicked(int column, int row, int clickCount)
{
    if (m_presenter->editMode())
        return; // the table edits the value under the click itself
    if (clickCount < 2) {
        if (row < 0 || column != VHDetailTableModel::ValueColumn)
            return;
        const VHRowItemPtr item = m_model->rowAt(row);
        if (item && item == m_clickedRowItem) {
            // A second click on the same value closes its actions.
            m_actionTimer.stop();
            m_actionPopover->close();
            m_clickedRowItem.reset();
            return;
        }
        m_clickedRowItem = item;
        if (!item || !item->isSavable()) {
            m_actionTimer.stop();
            m_actionPopover->close();
            m_clickedRowItem = item; // closing forgot it
        } else if (m_actionPopover->isVisible()) {
            doShowActionPopover(row); // an open popover moves at once
        } else {
            m_actionTimer.start(VHTiming::ms(ActionDelay));
        }
        return;
    }
    // A double click: the delayed actions of its first click never open.
    m_actionTimer.stop();
    // The double click acts on the row its first click remembered, not on `row`. An address is
    // opened; another savable value is copied unless it is undefined or null.
    const VHRowItemPtr item = m_clickedRowItem;
    if (item && item->type() == VHRowTypeURL) {
        openURL();
    } else if (item && item->isSavable() && !item->objectValue().isUndefined()
        && !item->objectValue().isNull()) {
        copyToClipboard();
        // The feedback finds its place through m_clickedRowItem, so the row is forgotten only
        // afterwards.
        showCopyFeedbackPopover();
        m_clickedRowItem.reset();
    }
    m_actionPopover->close();
}

QRect VHItemDetailPopovers::valueRect(int row) const
{
    // The rectangle is in the viewport's coordinates, which is why the popovers are shown relative
    // to the viewport and not to the table.
    return m_table->visualRect(m_model->index(row, VHDetailTableModel::ValueColumn));
}

void VHItemDetailPopovers::doShowActionPopover(int row)
{
    const VHRowItemPtr item = m_model->rowAt(row);
    const QString text = item ? m_model->displayText(*item) : QString();
    if (!item || text.isEmpty() || item->type() == VHRowTypeCheckbox) {
        // A blank value or a check box has no list of actions, but it stays the remembered row, so
        // that a double click whose first click ended here still has something to act on.
        const VHRowItemPtr keep = m_clickedRowItem;
        m_actionPopover->close();
        m_clickedRowItem = keep;
        return;
    }
    m_clickedRowItem = item;
    // The list depends on the row, on whether passwords are concealed and on whether the item is
    // in the trash, so it is built again at each showing.
    const QList<VHRowActions::Action> actions
        = VHRowActions::actionsForRow(*item, m_model->concealPasswords(), !m_presenter->isTrashed());
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("actionList"));
    list->setAccessibleName(tr("Actions for %1").arg(item->label()));
    auto *layout = new QVBoxLayout(list);
    // Rows of 20 points, one apart, as tall as the list and no taller.
    layout->setContentsMargins(5, 3, 5, 2);
    layout->setSpacing(1);
    const QFontMetrics metrics(list->font());
    // All entries share the width of the longest title plus 12, the 6 px of padding on either side
    // in the style sheet below. Titles 60 and 95 wide make every button 107 wide.
    int widest = 10;
    for (const VHRowActions::Action &action : actions)
        widest = std::max(widest, metrics.horizontalAdvance(action.title) + 12);
    for (const VHRowActions::Action &action : actions) {
        auto *button = new QPushButton(action.title, list);
        button->setObjectName(action.objectName);
        button->setAccessibleName(action.title);
        button->setFlat(true);
        button->setFixedSize(widest, ActionRowHeight);
        button->setAutoDefault(true); // Return on the focused entry runs it
        // Copied for the lambda, because `actions` is gone by the time a button is clicked.
        const VHRowActions::Kind kind = action.kind;
        connect(button, &QPushButton::clicked, this, [this, kind] { runAction(kind); });
        layout->addWidget(button);
    }
    list->setStyleSheet(QStringLiteral(
        "QPushButton { text-align: left; padding: 0 6px; border: none; border-radius: 3px; }"
        // The keyboard's entry is highlighted; the pointer's only tinted, so the two never look alike.
        "QPushButton:hover { background: palette(midlight); }"
        "QPushButton:focus { background: palette(highlight); color: palette(highlighted-text); }"));
    m_actionPopover->setContentWidget(list);
    // Beside the value's text, not beside the empty end of a wide cell.
    QRect anchor = valueRect(row);
    // Measured in the value's own font. A text 90 wide in a cell of 400 gives an anchor of 110; a
    // text of 500 is held to the cell's 400.
    const int textWidth = QFontMetrics(VHDetailCellDelegate::valueFont()).horizontalAdvance(text);
    anchor.setWidth(std::min(anchor.width(), textWidth + 20));
    m_actionPopover->showRelativeTo(anchor, m_table->viewport(), VHPopover::Edge::Right);
}

void VHItemDetailPopovers::runAction(VHRowActions::Kind kind)
{
    switch (kind) {
    case VHRowActions::Kind::Copy:
        copyToClipboard();
        break;
    case VHRowActions::Kind::Reveal:
    case VHRowActions::Kind::Hide:
        revealPassword();
        break;
    case VHRowActions::Kind::ShowHistory:
        showHistory();
        break;
    case VHRowActions::Kind::Open:
        openURL();
        break;
    case VHRowActions::Kind::Edit:
        Q_EMIT editRequested(m_clickedRowItem ? m_clickedRowItem->key() : QString());
        break;
    }
    // The actions close after the work, since closing clears the row they work on. showHistory is
    // the exception: it closes them itself before it opens its own popover.
    if (kind != VHRowActions::Kind::ShowHistory)
        m_actionPopover->close();
}

void VHItemDetailPopovers::showCopyFeedbackPopover()
{
    // A timer still running from an earlier copy would close the new feedback too soon.
    m_copyFeedbackTimer.stop();
    const int row = m_clickedRowItem ? m_model->rowOfKey(m_clickedRowItem->key()) : -1;
    if (row < 0)
        return;
    // The popover takes no focus: a screen reader hears its word once.
    VHAnnouncer::announce(m_table, m_copyFeedback->accessibleName());
    const QRect anchor = valueRect(row);
    // The announcement has been made by now, so a copy from a row out of sight is still spoken;
    // only the popover is left out.
    if (!anchor.intersects(m_table->viewport()->rect()))
        return; // scrolled out of sight
    m_copyFeedback->showRelativeTo(anchor, m_table->viewport(), VHPopover::Edge::Below);
    m_copyFeedbackTimer.start(VHTiming::ms(CopyFeedbackDuration));
}

void VHItemDetailPopovers::showActionPopover(int row)
{
    // Set before the popover opens, so that the actions have their row even when no click came
    // before.
    m_clickedRowItem = m_model->rowAt(row);
    doShowActionPopover(row);
}

void VHItemDetailPopovers::copyRow(const VHRowItemPtr &row)
{
    // The row is lent to m_clickedRowItem for the two calls that read it. Clearing it at the end
    // keeps the next click on this row from counting as a second one.
    m_clickedRowItem = row;
    copyToClipboard();
    showCopyFeedbackPopover();
    m_clickedRowItem.reset();
}

void VHItemDetailPopovers::closePopovers()
{
    m_actionTimer.stop();
    m_actionPopover->close();
    m_historyPopover->close();
    m_copyFeedbackTimer.stop();
    m_copyFeedback->close();
    m_datePopover->close();
    if (m_generator)
        m_generator->close();
    // Needed when a click was still waiting for its timer: no popover was open then to forget the
    // row, and the next click on the same value would only cancel instead of opening its actions.
    m_clickedRowItem.reset();
}

void VHItemDetailPopovers::copyToClipboard()
{
    // The callers set m_clickedRowItem first; without a row nothing is requested.
    if (m_clickedRowItem)
        Q_EMIT copyRequested(VHRowActions::copyText(*m_clickedRowItem));
}

void VHItemDetailPopovers::revealPassword()
{
    if (m_clickedRowItem)
        m_presenter->toggleReveal(m_model->rowOfKey(m_clickedRowItem->key()));
}

void VHItemDetailPopovers::showHistory()
{
    // Found before the actions close, because closing them clears m_clickedRowItem.
    const int row = m_clickedRowItem ? m_model->rowOfKey(m_clickedRowItem->key()) : -1;
    if (row < 0)
        return;
    m_actionPopover->close();
    const QList<VHPasswordHistory::Entry> entries = m_presenter->passwordHistory(m_model->rowAt(row)->key());
    m_historyTable->clearContents();
    m_historyTable->setRowCount(int(entries.size()));
    const QFontMetrics metrics(m_historyTable->font());
    const VHItemDateFrormater dates;
    int dateWidth = 0;
    int passwords = 0;
    for (int i = 0; i < entries.size(); ++i) {
        const std::optional<double> &timestamp = entries.at(i).timestamp;
        const QString date = timestamp ? dates.stringForObjectValue(*timestamp) : QString();
        const QString password = entries.at(i).password;
        auto *dateItem = new QTableWidgetItem(date);
        auto *passwordItem = new QTableWidgetItem(password);
        // An entry without a timestamp shows an empty cell, which a screen reader would pass over
        // without this text.
        dateItem->setData(Qt::AccessibleTextRole, date.isEmpty() ? tr("Unknown date") : date);
        passwordItem->setFont(VHDetailCellDelegate::valueFont());
        m_historyTable->setItem(i, 0, dateItem);
        m_historyTable->setItem(i, 1, passwordItem);
        dateWidth = std::max(dateWidth, metrics.horizontalAdvance(date));
        passwords = std::max(passwords, QFontMetrics(VHDetailCellDelegate::valueFont()).horizontalAdvance(password));
    }
    // Each column a little wider than its widest text; as tall as the list, up
    // to ten entries (more scroll), and never so small that it cannot be seen.
    const int padding = 5 + 2 * m_historyTable->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
    // The history is measured anew each time, as the widths follow the widest date and password of
    // this row.
    m_historyTable->setColumnWidth(0, dateWidth + padding);
    m_historyTable->setColumnWidth(1, passwords + padding);
    const int width = std::max(dateWidth + passwords + 2 * padding + 10, 80);
    // With 14 entries the table is 10 rows tall and wider by the scroll bar, so the bar covers no
    // text. With none it is still one row tall and at least 80 wide.
    const int shown = std::clamp(int(entries.size()), 1, 10);
    const int height = shown * HistoryRowHeight;
    m_historyTable->setVerticalScrollBarPolicy(
        entries.size() > 10 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_historyTable->setFixedSize(width + (entries.size() > 10 ? m_historyTable->verticalScrollBar()->sizeHint().width() : 0), height);
    m_historyTable->setAccessibleDescription(entries.isEmpty() ? tr("No saved passwords") : QString());
    m_historyPopover->showRelativeTo(valueRect(row), m_table->viewport(), VHPopover::Edge::Below);
    m_historyTable->setFocus(Qt::PopupFocusReason);
}

void VHItemDetailPopovers::openURL()
{
    if (!m_clickedRowItem)
        return;
    const QString text = VHRowActions::copyText(*m_clickedRowItem);
    if (text.trimmed().isEmpty())
        return;
    const VHItemPtr item = m_presenter->item();
    // Only the address field of a web login passes the item's uuid on; an address in another row
    // or another type of item goes with an empty one.
    const bool login = item && item->type() == VHItemTypeWebLogin && m_clickedRowItem->key() == VHItemData::Url;
    const QUrl url = VHRowActions::addressToOpen(text, login ? item->uuid() : QString());
    if (url.isEmpty())
        QApplication::beep(); // not a web address: nothing is opened
    else
        Q_EMIT openUrlRequested(url);
}

// Runs whenever the table opens a field. A password's field requests the generator, a date's field
// gets the picker, and other value fields close what the field before them left open.
void VHItemDetailPopovers::editorOpened(const QModelIndex &index)
{
    const VHRowItemPtr row = m_model->rowAt(index.row());
    if (!row || !m_presenter->editMode())
        return;
    if (index.column() != VHDetailTableModel::ValueColumn)
        return;
    QWidget *editor = m_table->indexWidget(index);
    auto *field = qobject_cast<QLineEdit *>(editor);
    if (row->type() == VHRowTypePassword && field) {
        if (m_reopening)
            return; // back from the generator just closed: it stays closed
        // Whatever layout change is pending goes first: the generator anchors
        // at the field where it will stay.
        m_pane->layout()->activate();
        Q_EMIT generatorRequested(row->key(), field);
        return;
    }
    // Another field: a generator left open belongs to the row left behind.
    if (m_generator)
        m_generator->close();
    // While reopenField is at work the picker stays closed, or closing it would bring it straight
    // back.
    if (row->type() == VHRowTypeDate || row->type() == VHRowTypeMonthYear) {
        if (!m_reopening)
            showDatePickerPopover(index.row());
    }
    else
        m_datePopover->close();
}

void VHItemDetailPopovers::showDatePickerPopover(int row)
{
    const VHRowItemPtr item = m_model->rowAt(row);
    if (!item || !m_presenter->editMode())
        return;
    const QJsonValue value = item->objectValue();
    QDateTime primed;
    // A stored text counts as a date only if it reads as a number of seconds; otherwise `primed`
    // stays invalid.
    if (value.isString()) {
        QVariant seconds;
        if (VHItemDateFrormater().getObjectValue(&seconds, value.toString()) && seconds.typeId() == QMetaType::Double)
            primed = VHItemDateFrormater::dateFromReferenceSeconds(seconds.toDouble());
    } else if (value.isDouble()) {
        primed = VHItemDateFrormater::dateFromReferenceSeconds(value.toDouble());
    }
    // No date, or text that reads as none: the picker starts at now.
    m_datePrimed = primed.isValid() ? primed.toLocalTime() : QDateTime::currentDateTime();
    // The key is kept instead of `row`, since the row may have moved by the time a day is picked.
    m_dateRowKey = item->key();
    {
        const QSignalBlocker quiet(m_datePicker); // priming is no pick
        m_datePicker->setSelectedDate(m_datePrimed.date());
    }
    // Pending layout changes are applied first, so that the rectangle asked for next is where the
    // field will stay.
    m_pane->layout()->activate();
    m_datePopover->showRelativeTo(valueRect(row), m_table->viewport(), VHPopover::Edge::Below);
}

void VHItemDetailPopovers::datePickerAction(const QDate &date)
{
    // The key is empty once the picker has closed, so a late signal from the calendar sets no
    // value.
    const int row = m_dateRowKey.isEmpty() ? -1 : m_model->rowOfKey(m_dateRowKey);
    if (row < 0 || !date.isValid()) {
        m_datePopover->close();
        return;
    }
    const QModelIndex index = m_model->index(row, VHDetailTableModel::ValueColumn);
    // The calendar gives only a day, so the time of day comes from the value it was opened with: a
    // date at 14:30 moved to the 5th becomes the 5th at 14:30.
    const double seconds = VHItemDateFrormater::secondsSinceReferenceDate(QDateTime(date, m_datePrimed.time()));
    // Closing the picker clears m_dateRowKey, and the key is still needed after that.
    const QString key = m_dateRowKey;
    // The value is set first, because the field's new text is read back from the model.
    m_presenter->setRowValue(row, seconds);
    // The open field shows the picked date.
    if (auto *field = qobject_cast<QLineEdit *>(m_table->indexWidget(index)))
        field->setText(index.data(Qt::DisplayRole).toString());
    m_datePopover->close();
    // The field may have closed when the picker took the keyboard. If the handler of the picker's
    // closing has opened it again already, nothing is left to do.
    if (!m_table->indexWidget(index))
        reopenField(key);
}

void VHItemDetailPopovers::reopenField(const QString &key)
{
    const int row = m_model->rowOfKey(key);
    if (row < 0)
        return;
    const QModelIndex index = m_model->index(row, VHDetailTableModel::ValueColumn);
    m_table->setFocus(Qt::OtherFocusReason);
    // A field that is still open only needs the focus; what has been typed in it stays.
    if (QWidget *open = m_table->indexWidget(index)) {
        open->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Back in the field, without the picker it just closed.
    const bool quiet = std::exchange(m_reopening, true);
    // Making the cell current may open its field already, so edit() is called only when it has
    // not. The cast selects the base class's edit() that takes just an index.
    m_table->setCurrentIndex(index);
    if (!m_table->indexWidget(index))
        static_cast<QAbstractItemView *>(m_table)->edit(index);
    // The earlier value is put back instead of false, so a nested call does not end the outer
    // one's quiet time.
    m_reopening = quiet;
}

void VHItemDetailPopovers::setGeneratorPopover(QWidget *popover)
{
    // One generator at a time: a different one, or null, closes the one before, while passing the
    // same one again leaves it open.
    if (m_generator && m_generator != popover)
        m_generator->close();
    m_generator = popover;
}

// Closes both kinds at once, for when the keyboard leaves the field. Escape uses
// closeFieldPopover, which closes one and says whether it did.
void VHItemDetailPopovers::closeFieldPopovers()
{
    if (m_generator)
        m_generator->close();
    m_datePopover->close();
}

// The generator comes before the picker. False means that nothing was open, and handleEditKey then
// lets Escape cancel the edit.
bool VHItemDetailPopovers::closeFieldPopover()
{
    if (m_generator && m_generator->isVisible())
        m_generator->close();
    else if (m_datePopover->isVisible())
        m_datePopover->close();
    else
        return false;
    return true;
}

// setFocus works in spite of the NoFocus policy set in the constructor, which only holds off
// clicks and Tab. With no picker open the answer is false and the key goes on to the field.
bool VHItemDetailPopovers::focusDatePicker()
{
    if (!m_datePopover->isVisible())
        return false;
    // The day grid, where the arrows move and Return picks.
    QWidget *days = m_datePicker->findChild<QAbstractItemView *>();
    (days ? days : m_datePicker)->setFocus(Qt::PopupFocusReason);
    return true;
}
