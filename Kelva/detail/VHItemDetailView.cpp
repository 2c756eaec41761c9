#include "VHItemDetailView.h"

#include "VHDetailCellDelegate.h"
#include "VHDetailHeaderView.h"
#include "VHDetailPresenter.h"
#include "VHDetailRoles.h"
#include "VHDetailTableModel.h"
#include "VHDetailTableView.h"
#include "VHItemDataWriter.h"
#include "VHTypes.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QPushButton *makeButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    return button;
}

} // namespace

VHItemDetailView::VHItemDetailView(VHDetailPresenter *presenter, QWidget *parent)
    : QWidget(parent)
    , m_presenter(presenter)
    , m_header(new VHDetailHeaderView(this))
    , m_table(new VHDetailTableView(this))
    , m_model(new VHDetailTableModel(presenter, this))
    , m_delegate(new VHDetailCellDelegate(this))
    , m_error(new QLabel(this))
    , m_editButton(makeButton(tr("Edit"), QStringLiteral("detailEditButton"), this))
    , m_saveButton(makeButton(tr("Save"), QStringLiteral("detailSaveButton"), this))
    , m_cancelButton(makeButton(tr("Cancel"), QStringLiteral("detailCancelButton"), this))
    , m_restoreButton(makeButton(tr("Restore"), QStringLiteral("detailRestoreButton"), this))
    , m_favoriteButton(makeButton(tr("Favorite"), QStringLiteral("detailFavoriteButton"), this))
    , m_addButton(new QToolButton(this))
    , m_actionMenu(new QMenu(this))
{
    setObjectName(QStringLiteral("itemDetailView"));
    setAccessibleName(tr("Item"));
    m_favoriteButton->setCheckable(true);
    m_saveButton->setDefault(false);
    m_addButton->setObjectName(QStringLiteral("addCustomRowButton"));
    m_addButton->setText(tr("Add Field"));
    m_addButton->setAccessibleName(tr("Add Field"));
    m_addButton->setPopupMode(QToolButton::InstantPopup);
    auto *kinds = new QMenu(m_addButton);
    kinds->setObjectName(QStringLiteral("customRowKinds"));
    const std::pair<QString, qint64> kindList[]
        = { { tr("Text"), VHRowTypeText }, { tr("Secure Text"), VHRowTypeConcealed },
              { tr("Password"), VHRowTypePassword }, { tr("Date"), VHRowTypeDate } };
    for (const auto &[title, type] : kindList) {
        QAction *action = kinds->addAction(title);
        action->setObjectName(QStringLiteral("customRowKind%1").arg(type));
        connect(action, &QAction::triggered, this, [this, type] {
            commitEditing();
            if (!m_presenter->addCustomRow(type))
                return;
            // Name the new field first: its label is the one to type.
            const int row = int(m_presenter->insertIndex()) - 1;
            m_table->scrollTo(m_model->index(row, 0));
            m_table->setFocus();
            m_table->setCurrentIndex(m_model->index(row, 0));
        });
    }
    m_addButton->setMenu(kinds);

    m_error->setObjectName(QStringLiteral("detailErrorLabel"));
    m_error->setAccessibleName(tr("Save problem"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #b3261e; padding: 4px 12px;"));
    m_error->hide();
    m_actionMenu->setObjectName(QStringLiteral("detailActionMenu"));
    m_actionMenu->setAccessibleName(tr("Field actions"));

    m_table->setModel(m_model);
    m_table->setItemDelegate(m_delegate);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    m_table->setColumnWidth(0, 150);
    m_table->setColumnWidth(2, 28);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 6);
    buttons->addWidget(m_favoriteButton);
    buttons->addWidget(m_addButton);
    buttons->addStretch(1);
    buttons->addWidget(m_restoreButton);
    buttons->addWidget(m_editButton);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_saveButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addLayout(buttons);
    layout->addWidget(m_error);
    layout->addWidget(m_table, 1);
    setTabOrder(m_header->textField(), m_table);

    m_actionTimer.setSingleShot(true);
    m_actionTimer.setInterval(ActionDelayMs);
    connect(&m_actionTimer, &QTimer::timeout, this, [this] {
        if (m_clickedRowItem)
            showActionMenu(m_model->rowOfKey(m_clickedRowItem->key()));
    });

    connect(m_editButton, &QPushButton::clicked, m_presenter, &VHDetailPresenter::edit);
    connect(m_saveButton, &QPushButton::clicked, this, &VHItemDetailView::save);
    connect(m_cancelButton, &QPushButton::clicked, m_presenter, &VHDetailPresenter::cancel);
    connect(m_restoreButton, &QPushButton::clicked, m_presenter, &VHDetailPresenter::restore);
    connect(m_favoriteButton, &QPushButton::toggled, m_presenter, &VHDetailPresenter::setFavorite);
    connect(m_header->textField(), &QLineEdit::textEdited, m_presenter, &VHDetailPresenter::setTitle);
    connect(m_header, &VHDetailHeaderView::doubleClicked, m_presenter, &VHDetailPresenter::edit);
    connect(m_table, &VHDetailTableView::clicked, this, &VHItemDetailView::tableClicked);
    connect(m_table, &VHDetailTableView::activatedByKeyboard, this, [this](int, int row) {
        const VHRowItemPtr item = m_model->rowAt(row);
        if (!item || !item->isSavable())
            return;
        m_clickedRowItem = item;
        showActionMenu(row);
    });

    connect(m_presenter, &VHDetailPresenter::titleChanged, this, [this](const QString &title) {
        if (m_header->textField()->text() != title)
            m_header->textField()->setText(title);
        m_header->textField()->setToolTip(title);
    });
    connect(m_presenter, &VHDetailPresenter::modeChanged, this, &VHItemDetailView::modeChanged);
    connect(m_presenter, &VHDetailPresenter::rowsChanged, this, &VHItemDetailView::rowsChanged);
    connect(m_presenter, &VHDetailPresenter::itemChanged, this, [this] {
        m_error->hide();
        m_clickedRowItem.reset();
        m_actionTimer.stop();
        m_actionMenu->hide();
        if (m_history)
            m_history->close();
        rowsChanged();
    });
    connect(m_presenter, &VHDetailPresenter::saveFinished, this, &VHItemDetailView::showResult);
    connect(m_presenter, &VHDetailPresenter::writeFinished, this, [this](bool ok, const QString &message) {
        if (!ok) {
            m_error->setText(tr("The item could not be changed: %1").arg(message));
            m_error->show();
        }
        updateButtons();
    });
    modeChanged(false);
}

void VHItemDetailView::setConcealPasswords(bool on)
{
    m_model->setConcealPasswords(on);
}

void VHItemDetailView::commitEditing()
{
    m_table->commitOpenEditor();
}

void VHItemDetailView::save()
{
    commitEditing();
    m_presenter->save();
}

void VHItemDetailView::updateButtons()
{
    const bool shown = m_presenter->item() != nullptr;
    const bool editing = m_presenter->editMode();
    const bool trashed = m_presenter->isTrashed();
    m_editButton->setVisible(shown && !editing && !trashed);
    m_saveButton->setVisible(shown && editing);
    m_cancelButton->setVisible(shown && editing);
    m_addButton->setVisible(shown && editing);
    m_restoreButton->setVisible(shown && trashed);
    m_favoriteButton->setVisible(shown);
    m_favoriteButton->setEnabled(!trashed);
    const QSignalBlocker blocker(m_favoriteButton);
    m_favoriteButton->setChecked(m_presenter->isFavorite());
    m_favoriteButton->setText(m_presenter->isFavorite() ? tr("Favorite ★") : tr("Favorite ☆"));
    m_saveButton->setEnabled(!m_presenter->isSaving());
}

void VHItemDetailView::modeChanged(bool editMode)
{
    m_table->setPassClicks(editMode);
    m_table->setEditTriggers(editMode ? QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked
                | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                                      : QAbstractItemView::NoEditTriggers);
    m_header->setEditable(editMode);
    updateDeleteButtons();
    m_actionTimer.stop();
    m_actionMenu->hide();
    if (m_history)
        m_history->close();
    m_clickedRowItem.reset();
    if (editMode) {
        m_error->hide();
        // The rows of edit mode arrive next; the first value takes the focus then.
        QTimer::singleShot(0, this, [this] {
            if (m_presenter->editMode())
                focusValue(1);
        });
    } else {
        m_table->commitOpenEditor();
    }
    updateButtons();
}

void VHItemDetailView::updateDeleteButtons()
{
    const bool editing = m_presenter->editMode();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, VHDetailTableModel::DeleteColumn);
        const VHRowItemPtr item = m_model->rowAt(row);
        if (!editing || !item || !item->isUserdefined()) {
            if (m_table->indexWidget(index))
                m_table->setIndexWidget(index, nullptr);
            continue;
        }
        auto *button = qobject_cast<QToolButton *>(m_table->indexWidget(index));
        if (!button) {
            button = new QToolButton;
            button->setObjectName(QStringLiteral("deleteCustomRowButton"));
            button->setText(QStringLiteral("\u2212"));
            button->setAutoRaise(true);
            m_table->setIndexWidget(index, button);
        }
        button->setAccessibleName(tr("Delete field %1").arg(item->label()));
        button->setToolTip(button->accessibleName());
        const QString key = item->key();
        button->disconnect(this);
        connect(button, &QToolButton::clicked, this, [this, key] {
            m_table->commitOpenEditor();
            m_presenter->deleteCustomRow(m_model->rowOfKey(key));
        });
    }
}

void VHItemDetailView::rowsChanged()
{
    updateDeleteButtons();
    m_table->updateSpans();
    m_table->resizeRowsToContents();
    updateButtons();
}

void VHItemDetailView::focusValue(int row)
{
    // The first value that can be typed in from `row` on.
    for (int r = std::max(row, 0); r < m_model->rowCount(); ++r) {
        const QModelIndex index = m_model->index(r, VHDetailTableModel::ValueColumn);
        if (index.flags() & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)) {
            m_table->setFocus(Qt::OtherFocusReason);
            m_table->setCurrentIndex(index);
            m_table->scrollTo(index);
            return;
        }
    }
    m_table->setFocus(Qt::OtherFocusReason);
}

void VHItemDetailView::tableClicked(int column, int row, int clickCount)
{
    if (m_presenter->editMode())
        return; // the table edits the value under the click itself
    if (clickCount < 2) {
        if (row < 0 || column != VHDetailTableModel::ValueColumn)
            return;
        const VHRowItemPtr item = m_model->rowAt(row);
        if (item == m_clickedRowItem && item) {
            // A second click on the same value closes its actions.
            m_actionTimer.stop();
            m_actionMenu->hide();
            m_clickedRowItem.reset();
            return;
        }
        m_clickedRowItem = item;
        if (item && item->isSavable())
            m_actionTimer.start();
        else
            m_actionMenu->hide();
        return;
    }
    // A double click: the delayed actions of its first click never open.
    m_actionTimer.stop();
    if (!m_clickedRowItem) {
        m_actionMenu->hide();
        return;
    }
    if (m_clickedRowItem->type() == VHRowTypeURL) {
        openURL();
    } else if (m_clickedRowItem->isSavable() && !m_clickedRowItem->objectValue().isUndefined()) {
        copyToClipboard();
        m_clickedRowItem.reset();
    }
    m_actionMenu->hide();
}

void VHItemDetailView::showActionMenu(int row)
{
    const VHRowItemPtr item = m_model->rowAt(row);
    if (!item)
        return;
    m_actionMenu->clear();
    auto add = [this](const QString &text, const QString &name, void (VHItemDetailView::*slot)()) {
        QAction *action = m_actionMenu->addAction(text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, slot);
    };
    add(tr("Copy"), QStringLiteral("copyAction"), &VHItemDetailView::copyToClipboard);
    const qint64 type = item->type();
    if (type == VHRowTypePassword || type == VHRowTypeConcealed || type == VHRowTypeCode)
        add(item->isReveal() ? tr("Hide") : tr("Reveal"), QStringLiteral("revealAction"),
            &VHItemDetailView::revealPassword);
    if (type == VHRowTypePassword && !item->isUserdefined() && !item->isFormField())
        add(tr("Show History"), QStringLiteral("historyAction"), &VHItemDetailView::showHistory);
    if (type == VHRowTypeURL)
        add(tr("Open URL"), QStringLiteral("openURLAction"), &VHItemDetailView::openURL);
    if (!m_presenter->isTrashed())
        add(tr("Edit"), QStringLiteral("editRowAction"), &VHItemDetailView::editRow);
    const QRect cell = m_table->visualRect(m_model->index(row, VHDetailTableModel::ValueColumn));
    m_actionMenu->popup(m_table->viewport()->mapToGlobal(cell.bottomLeft()));
}

void VHItemDetailView::copyToClipboard()
{
    if (!m_clickedRowItem)
        return;
    Q_EMIT copyRequested(VHItemDataWriter::valueText(m_clickedRowItem->objectValue()));
    const int row = m_model->rowOfKey(m_clickedRowItem->key());
    const QRect cell = m_table->visualRect(m_model->index(row, VHDetailTableModel::ValueColumn));
    QToolTip::showText(m_table->viewport()->mapToGlobal(cell.center()), tr("Copied"), m_table);
}

void VHItemDetailView::revealPassword()
{
    if (!m_clickedRowItem)
        return;
    m_presenter->toggleReveal(m_model->rowOfKey(m_clickedRowItem->key()));
}

void VHItemDetailView::showHistory()
{
    if (!m_clickedRowItem)
        return;
    const int row = m_model->rowOfKey(m_clickedRowItem->key());
    if (row < 0)
        return;
    const QList<VHPasswordHistory::Entry> entries = m_presenter->passwordHistory(m_clickedRowItem->key());
    if (m_history)
        m_history->deleteLater();
    auto *popover = new QFrame(this, Qt::Popup);
    popover->setObjectName(QStringLiteral("historyPopover"));
    popover->setAccessibleName(tr("Password history"));
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    auto *table = new QTableWidget(int(entries.size()), 2, popover);
    table->setObjectName(QStringLiteral("historyTable"));
    table->setAccessibleName(tr("Password history"));
    table->setHorizontalHeaderLabels({ tr("Date"), tr("Password") });
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setShowGrid(false);
    for (int i = 0; i < entries.size(); ++i) {
        table->setItem(
            i, 0, new QTableWidgetItem(VHPasswordHistory::formatTimestamp(entries.at(i).timestamp)));
        table->setItem(i, 1, new QTableWidgetItem(entries.at(i).password));
    }
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    auto *layout = new QVBoxLayout(popover);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(table);
    // As large as the list, up to ten entries; more scroll.
    const int frame = 2 * table->frameWidth();
    const int width = std::max(table->horizontalHeader()->length() + frame + 20, 180);
    int height = table->horizontalHeader()->sizeHint().height() + frame;
    for (int i = 0; i < std::min(table->rowCount(), 10); ++i)
        height += table->rowHeight(i);
    table->setFixedSize(width, std::max(height, table->horizontalHeader()->sizeHint().height() + frame + 27));
    popover->adjustSize();
    const QRect cell = m_table->visualRect(m_model->index(row, VHDetailTableModel::ValueColumn));
    popover->move(m_table->viewport()->mapToGlobal(cell.bottomLeft()));
    m_history = popover;
    popover->show();
    table->setFocus();
}

void VHItemDetailView::openURL()
{
    if (!m_clickedRowItem)
        return;
    QString text = VHItemDataWriter::valueText(m_clickedRowItem->objectValue());
    if (text.isEmpty())
        return;
    const VHItemPtr item = m_presenter->item();
    if (item && item->type() == VHItemTypeWebLogin && m_clickedRowItem->key() == QLatin1String("url"))
        text += QStringLiteral("#KelvaAutoLogin=%1").arg(item->uuid());
    QUrl url(text);
    if (!url.isValid() || url.scheme().isEmpty())
        url = QUrl(QStringLiteral("http://%1").arg(text));
    // Only web addresses go to the browser.
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        Q_EMIT openUrlRequested(url);
    else
        QApplication::beep();
}

void VHItemDetailView::editRow()
{
    const QString key = m_clickedRowItem ? m_clickedRowItem->key() : QString();
    if (!m_presenter->edit())
        return;
    QTimer::singleShot(0, this, [this, key] {
        const int row = m_model->rowOfKey(key);
        if (row >= 0)
            focusValue(row);
    });
}

void VHItemDetailView::showResult(bool ok, const QString &message)
{
    if (ok) {
        m_error->hide();
    } else {
        m_error->setText(tr("The item could not be saved: %1").arg(message));
        m_error->show();
    }
    updateButtons();
}

void VHItemDetailView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_presenter->editMode()) {
        m_presenter->cancel();
        return;
    }
    if (event->key() == Qt::Key_Delete && m_presenter->editMode() && m_table->hasFocus()) {
        if (m_presenter->deleteCustomRow(m_table->currentIndex().row()))
            return;
    }
    if (event->matches(QKeySequence::Copy) && !m_presenter->editMode() && m_table->currentIndex().isValid()) {
        m_clickedRowItem = m_model->rowAt(m_table->currentIndex().row());
        copyToClipboard();
        return;
    }
    QWidget::keyPressEvent(event);
}
