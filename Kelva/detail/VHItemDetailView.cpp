#include "VHItemDetailView.h"

#include "VHAnnouncer.h"
#include "VHApplicationIcons.h"
#include "VHCheckboxField.h"
#include "VHDetailCellDelegate.h"
#include "VHDetailHeaderView.h"
#include "VHDetailNavigation.h"
#include "VHDetailPresenter.h"
#include "VHDetailTableModel.h"
#include "VHDetailTableView.h"
#include "VHItemDetailNavigation.h"
#include "VHItemData.h"
#include "VHItemDescriptor.h"
#include "VHNamedImage.h"
#include "VHPreviewCache.h"
#include "VHTypes.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolTip>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

QPushButton *makeButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    return button;
}

} // namespace

VHItemDetailView::VHItemDetailView(VHDetailPresenter *presenter, VHPreviewCache *icons, QWidget *parent)
    : QWidget(parent)
    , m_presenter(presenter)
    , m_icons(icons)
    , m_header(new VHDetailHeaderView(this))
    , m_table(new VHDetailTableView(this))
    , m_model(new VHDetailTableModel(presenter, this))
    , m_delegate(new VHDetailCellDelegate(this))
    , m_error(new QLabel(this))
    , m_notice(new QLabel(this))
    , m_editButton(makeButton(tr("Edit"), QStringLiteral("detailEditButton"), this))
    , m_saveButton(makeButton(tr("Save"), QStringLiteral("detailSaveButton"), this))
    , m_cancelButton(makeButton(tr("Cancel"), QStringLiteral("detailCancelButton"), this))
    , m_restoreButton(makeButton(tr("Restore"), QStringLiteral("detailRestoreButton"), this))
    , m_favoriteButton(makeButton(tr("Favorite"), QStringLiteral("detailFavoriteButton"), this))
    , m_addButton(makeButton(tr("Add Field"), QStringLiteral("addCustomRowButton"), this))
    , m_popovers(new VHItemDetailPopovers(this, presenter, m_table, m_model))
{
    setObjectName(QStringLiteral("itemDetailView"));
    setAccessibleName(tr("Item"));
    buildButtons();
    buildMessageLines();
    buildTable();
    buildLayout();
    // Edit mode: Tab, Return and Shift-Tab go from field to field and round to the title.
    m_navigation = new VHItemDetailNavigation(this, m_presenter, m_table, m_model, m_header->textField(), *m_popovers,
        { m_favoriteButton, m_addButton, m_cancelButton, m_saveButton });
    m_delegate->setKeyHandler([navigation = m_navigation](QWidget *editor, const QKeyEvent *event) {
        return navigation->handleEditKey(editor, event);
    });
    connect(m_popovers, &VHItemDetailPopovers::copyRequested, this, &VHItemDetailView::copyRequested);
    connect(m_popovers, &VHItemDetailPopovers::openUrlRequested, this, &VHItemDetailView::openUrlRequested);
    connect(m_popovers, &VHItemDetailPopovers::generatorRequested, this, &VHItemDetailView::generatorRequested);
    connect(m_popovers, &VHItemDetailPopovers::editRequested, this, &VHItemDetailView::editRow);
    connectTable();
    connectButtons();
    connectPresenter();
    modeChanged(false);
}

void VHItemDetailView::buildButtons()
{
    m_favoriteButton->setCheckable(true);
    m_saveButton->setDefault(false);
    // A push button's menu opens on Space, on a click and on a screen reader's
    // press; an instant-popup tool button's menu has no accessibility action.
    auto *kinds = new QMenu(m_addButton);
    kinds->setObjectName(QStringLiteral("customRowKinds"));
    kinds->setAccessibleName(tr("Add Field"));
    connect(kinds, &QMenu::triggered, kinds, &QMenu::close);
    const std::pair<QString, qint64> kindList[]
        = { { tr("Text"), VHRowTypeText }, { tr("Secure Text"), VHRowTypeConcealed },
              { tr("Password"), VHRowTypePassword }, { tr("Date"), VHRowTypeDate } };
    for (const auto &[title, type] : kindList) {
        QAction *action = kinds->addAction(title);
        action->setObjectName(QStringLiteral("customRowKind%1").arg(type));
        connect(action, &QAction::triggered, this, [this, type = type] { addCustomRow(type); });
    }
    m_addButton->setMenu(kinds);
    m_addButton->setFocusPolicy(Qt::StrongFocus);
}

void VHItemDetailView::addCustomRow(qint64 type)
{
    commitEditing();
    if (!m_presenter->addCustomRow(type))
        return;
    // Name the new field first: its label is the one to type. Once
    // the menu has closed, which gives the keyboard back to its button.
    const QString key = m_model->rowAt(int(m_presenter->insertIndex()) - 1)->key();
    QTimer::singleShot(0, this, [this, key] {
        const int row = m_model->rowOfKey(key);
        if (row < 0 || !m_presenter->editMode())
            return;
        // "Untitled" is there to be typed over.
        if (m_table->openField(m_model->index(row, VHDetailTableModel::LabelColumn))) {
            if (auto *label = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
                label->selectAll();
        }
    });
}

void VHItemDetailView::buildMessageLines()
{
    m_error->setObjectName(QStringLiteral("detailErrorLabel"));
    m_error->setAccessibleName(tr("Save problem"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #b3261e; padding: 4px 12px;"));
    m_error->hide();
    m_notice->setObjectName(QStringLiteral("detailNoticeLabel"));
    m_notice->setAccessibleName(tr("Changes made elsewhere"));
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(QStringLiteral("color: #5f4b00; padding: 4px 12px;"));
    m_notice->hide();
}

void VHItemDetailView::buildTable()
{
    m_table->setModel(m_model);
    m_table->setItemDelegate(m_delegate);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    m_table->setColumnWidth(0, 150);
    m_table->setColumnWidth(2, 28);
}

void VHItemDetailView::buildLayout()
{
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
    layout->addWidget(m_notice);
    layout->addWidget(m_table, 1);
    setTabOrder(m_header->textField(), m_table);
}

void VHItemDetailView::connectTable()
{
    connect(m_table, &VHDetailTableView::editorClosed, this, &VHItemDetailView::editorClosed);
    connect(m_table, &VHDetailTableView::activatedByAccessibility, this, &VHItemDetailView::activatedByAccessibility);
    // A custom row relabelled: its delete button says the new label. A check
    // box's row turned (by a screen reader's action on its cell, say): its
    // field shows it, and tells it.
    connect(m_model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &from, const QModelIndex &to) {
            for (int row = from.row(); row <= to.row(); ++row) {
                const VHRowItemPtr item = m_model->rowAt(row);
                if (auto *button
                    = m_table->indexWidget(m_model->index(row, VHDetailTableModel::DeleteColumn));
                    button && item && nameDeleteButton(button, item->label()))
                    tellRowRenamed(row);
                const QModelIndex value = m_model->index(row, VHDetailTableModel::ValueColumn);
                if (auto *box = qobject_cast<VHCheckboxField *>(m_table->indexWidget(value)); box && item) {
                    box->setChecked(value.data(Qt::CheckStateRole).toInt() == Qt::Checked);
                    box->setAccessibleName(item->label());
                }
            }
        });
}

void VHItemDetailView::editorClosed(const QModelIndex &index)
{
    // A field that closes while the item is still edited, the keyboard left
    // on the table (a save that failed, a menu, a question), opens again: the
    // next key typed would otherwise open it afresh over its value.
    QTimer::singleShot(0, this, &VHItemDetailView::reopenClosedField);
    // Each time the user leaves a login's address changed, not at every keystroke.
    const VHRowItemPtr row = m_model->rowAt(index.row());
    if (row && row->key() == VHItemData::Url && !row->isFormField()
        && index.column() == VHDetailTableModel::ValueColumn && m_presenter->editMode()
        && m_presenter->addressDiffersFromStored()) {
        const QString uuid = m_presenter->uuid();
        if (m_icons)
            m_icons->removeThumbnailForUID(uuid);
        m_iconOfEditedAddress = true;
        // The header stops showing the old site's icon and asks for the new one.
        m_siteIconUuid.clear();
        updateImageView();
        Q_EMIT siteIconStale(uuid);
    }
}

void VHItemDetailView::activatedByAccessibility(int column, int row)
{
    const VHRowItemPtr item = m_model->rowAt(row);
    if (!item)
        return;
    m_table->setFocus(Qt::OtherFocusReason);
    if (m_presenter->editMode() && column == VHDetailTableModel::DeleteColumn) {
        // The cell under a custom field's delete button: as a click on it.
        if (auto *button = qobject_cast<QAbstractButton *>(
                m_table->indexWidget(m_model->index(row, VHDetailTableModel::DeleteColumn))))
            button->click();
        return;
    }
    if (m_presenter->editMode()) {
        // As a click: into the field (a custom row's label is one too), or a check box turns.
        QModelIndex index = m_model->index(row, VHDetailTableModel::ValueColumn);
        if (column == VHDetailTableModel::LabelColumn && item->isUserdefined())
            index = m_model->index(row, VHDetailTableModel::LabelColumn);
        if (!(index.flags() & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
            return;
        m_table->openField(index);
        if (index.flags() & Qt::ItemIsUserCheckable) {
            const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            m_model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
        return;
    }
    // As a click on the value: its actions, at once.
    m_table->setCurrentIndex(m_model->index(row, VHDetailTableModel::ValueColumn));
    if (item->isSavable())
        m_popovers->showActionPopover(row);
}

void VHItemDetailView::connectButtons()
{
    connect(m_editButton, &QPushButton::clicked, m_presenter, &VHDetailPresenter::edit);
    connect(m_saveButton, &QPushButton::clicked, this, &VHItemDetailView::save);
    connect(m_cancelButton, &QPushButton::clicked, m_presenter, &VHDetailPresenter::cancel);
    connect(m_restoreButton, &QPushButton::clicked, m_presenter, &VHDetailPresenter::restore);
    connect(m_favoriteButton, &QPushButton::toggled, m_presenter, &VHDetailPresenter::setFavorite);
    // Typed, pasted or set through the accessibility interface: the title is the field's text.
    connect(m_header->textField(), &QLineEdit::textChanged, m_presenter, &VHDetailPresenter::setTitle);
    connect(m_header, &VHDetailHeaderView::doubleClicked, m_presenter, &VHDetailPresenter::edit);
}

void VHItemDetailView::connectPresenter()
{
    connect(m_presenter, &VHDetailPresenter::titleChanged, this, [this](const QString &title) {
        if (m_header->textField()->text() != title)
            m_header->textField()->setText(title);
    });
    connect(m_presenter, &VHDetailPresenter::modeChanged, this, &VHItemDetailView::modeChanged);
    connect(m_presenter, &VHDetailPresenter::rowsChanged, this, &VHItemDetailView::rowsChanged);
    connect(m_presenter, &VHDetailPresenter::itemChanged, this, [this] {
        m_error->hide();
        m_notice->hide();
        m_popovers->closePopovers();
        m_siteIconUuid.clear();
        rowsChanged();
    });
    connect(m_presenter, &VHDetailPresenter::saveFinished, this, &VHItemDetailView::showResult);
    connect(m_presenter, &VHDetailPresenter::notice, this, [this](const QString &text) {
        m_notice->setText(text);
        m_notice->setAccessibleDescription(text);
        m_notice->show();
        VHAnnouncer::announce(m_notice, text);
    });
    connect(m_presenter, &VHDetailPresenter::writeFinished, this, [this](bool ok, const QString &message) {
        if (!ok)
            showError(tr("The item could not be changed: %1").arg(message));
        updateButtons();
    });
}

void VHItemDetailView::setConcealPasswords(bool on)
{
    m_model->setConcealPasswords(on);
}

void VHItemDetailView::windowWillLock()
{
    rememberField();
    m_popovers->closePopovers();
}

void VHItemDetailView::windowDidUnlock()
{
    returnToField(true);
}

void VHItemDetailView::rememberField()
{
    // The window's own keyboard holder: a lock or a logout may come while
    // another program is in front.
    // A field still open counts too: a menu of the menu bar may hold the keyboard.
    QWidget *focus = m_table->window()->focusWidget();
    const QModelIndex current = m_table->currentIndex();
    const bool inTable = (focus && m_table->isAncestorOf(focus)) || (current.isValid() && m_table->indexWidget(current));
    if (m_presenter->editMode() && inTable && current.isValid()) {
        if (const VHRowItemPtr row = m_model->rowAt(m_table->currentIndex().row()))
            m_lockedFieldKey = row->key();
    }
}

void VHItemDetailView::returnToField(bool reopen)
{
    const QString key = std::exchange(m_lockedFieldKey, QString());
    const int row = key.isEmpty() ? -1 : m_model->rowOfKey(key);
    if (!reopen || row < 0 || !m_presenter->editMode())
        return;
    // A field that stayed open keeps its caret; one that closed opens with
    // the caret after its text, so typing goes on after what was typed.
    m_table->openField(m_model->index(row, VHDetailTableModel::ValueColumn));
}

void VHItemDetailView::reopenClosedField()
{
    const QModelIndex current = m_table->currentIndex();
    // Not while a save runs (its end decides), nor during a drag by a label.
    if (!m_presenter->editMode() || m_presenter->isSaving() || QGuiApplication::mouseButtons() != Qt::NoButton
        || m_table->window()->focusWidget() != m_table || !current.isValid()
        || !(current.flags() & Qt::ItemIsEditable) || m_table->indexWidget(current))
        return;
    m_table->openField(current);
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
    updateCheckboxFields();
    m_popovers->closePopovers();
    if (editMode) {
        m_error->hide();
        m_notice->hide();
        // The rows of edit mode arrive next; the first value takes the focus then.
        QTimer::singleShot(0, this, [this] {
            if (m_presenter->editMode())
                m_navigation->focusValue(1);
        });
    } else {
        m_table->commitOpenEditor();
        // Why a save failed is no longer true once the edit is thrown away.
        m_error->hide();
        // The icon of an address typed in edit mode is the item's only if that
        // address was saved: once the rows are the stored ones again (after
        // this signal), the icon is fetched anew for the stored address.
        if (m_iconOfEditedAddress) {
            m_iconOfEditedAddress = false;
            QTimer::singleShot(0, this, [this, uuid = m_presenter->uuid()] {
                if (m_presenter->uuid() != uuid || m_presenter->editMode())
                    return;
                if (m_icons)
                    m_icons->removeThumbnailForUID(uuid);
                m_siteIconUuid.clear();
                updateImageView();
                Q_EMIT siteIconStale(uuid);
            });
        }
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
            button->setFocusPolicy(Qt::StrongFocus);
            // Tab, Shift-Tab and Ctrl+Up/Down go on from the button as from the fields.
            button->installEventFilter(m_navigation);
            button->installEventFilter(this);
            m_table->setIndexWidget(index, button);
        }
        nameDeleteButton(button, item->label());
        const QString key = item->key();
        button->disconnect(this);
        connect(button, &QToolButton::clicked, this, [this, key, button] {
            const bool keyboard = button->hasFocus();
            m_table->commitOpenEditor();
            const int deleted = m_model->rowOfKey(key);
            if (!m_presenter->deleteCustomRow(deleted) || !keyboard)
                return;
            // The keyboard stays in the fields: the next one, else the one before.
            if (m_navigation->focusValue(deleted))
                return;
            const int before = VHDetailNavigation::next(
                m_navigation->navigationRows(), deleted, false, VHDetailNavigation::Key::Backtab);
            if (before != VHDetailNavigation::Title)
                m_navigation->focusValue(before);
        });
    }
}

void VHItemDetailView::updateCheckboxFields()
{
    const bool editing = m_presenter->editMode();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, VHDetailTableModel::ValueColumn);
        const VHRowItemPtr item = m_model->rowAt(row);
        auto *box = qobject_cast<VHCheckboxField *>(m_table->indexWidget(index));
        if (!editing || !item || item->type() != VHRowTypeCheckbox || !(index.flags() & Qt::ItemIsUserCheckable)) {
            if (box)
                m_table->setIndexWidget(index, nullptr);
            continue;
        }
        if (!box) {
            box = new VHCheckboxField;
            // Tab, Shift-Tab, Return and Escape go on from the box as from the fields.
            box->installEventFilter(m_navigation);
            m_table->setIndexWidget(index, box);
        }
        box->setAccessibleName(item->label());
        {
            const QSignalBlocker quiet(box); // showing the row's state is no turn
            box->setChecked(index.data(Qt::CheckStateRole).toInt() == Qt::Checked);
        }
        box->disconnect(this);
        connect(box, &VHCheckboxField::toggled, this, [this, box, key = item->key()](bool on) {
            const int at = m_model->rowOfKey(key);
            const QModelIndex value = m_model->index(at, VHDetailTableModel::ValueColumn);
            if (at < 0 || !m_model->setData(value, on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole)) {
                const QSignalBlocker quiet(box); // refused (a save runs): the box shows the row
                box->setChecked(value.data(Qt::CheckStateRole).toInt() == Qt::Checked);
            }
        });
    }
}

bool VHItemDetailView::nameDeleteButton(QWidget *button, const QString &label)
{
    const QString name = tr("Delete field %1").arg(label);
    if (button->accessibleName() == name)
        return false;
    button->setAccessibleName(name);
    return true;
}

void VHItemDetailView::tellRowRenamed(int row)
{
    // The cells of a row are named after its label, the one of its delete
    // button too. Read from the rows, a new label is there at once, but the
    // desktop's accessibility bus keeps the names it was told until it hears
    // of a change, and Qt tells none for a cell: a screen reader went on with
    // "Delete field Untitled" after the field became "PIN".
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(m_table);
    if (!table || !table->tableInterface())
        return;
    for (int column = 0; column < VHDetailTableModel::ColumnCount; ++column) {
        if (QAccessibleInterface *cell = table->tableInterface()->cellAt(row, column)) {
            QAccessibleEvent renamed(cell, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&renamed);
        }
    }
}

bool VHItemDetailView::eventFilter(QObject *watched, QEvent *event)
{
    // A delete button's name as its tool tip, when asked for. Not its tool tip
    // property: assistive technology takes that for the description and hears
    // nothing when it changes, so a relabelled field's button was still
    // described by the old label.
    if (event->type() == QEvent::ToolTip && watched->objectName() == QLatin1String("deleteCustomRowButton")) {
        auto *button = static_cast<QWidget *>(watched);
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), button->accessibleName(), button);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void VHItemDetailView::setHeaderImage(const QIcon &icon)
{
    const int side = m_header->imageView()->width();
    m_header->setImage(icon.isNull() ? QPixmap() : icon.pixmap(side, side));
}

void VHItemDetailView::updateImageView()
{
    const quint64 update = ++m_updateId;
    const VHItemPtr shown = m_presenter->item();
    const VHItemDescriptor *kind = shown ? VHItemDescriptor::itemDescriptorForType(shown->type()) : nullptr;
    const QIcon kindImage = kind ? VHNamedImage::icon(kind->imageName()) : QIcon();
    if (!shown || shown->type() != VHItemTypeWebLogin) {
        m_siteIconUuid.clear();
        if (shown && shown->type() == VHItemTypeSoftwareLicense)
            setHeaderImage(VHApplicationIcons::iconNamed(m_presenter->applicationIcon(), kindImage));
        else
            setHeaderImage(kindImage);
        return;
    }
    // A site icon already shown for this item stays while the cache is asked
    // again: no flicker through the kind's image at every refresh.
    if (m_siteIconUuid != shown->uuid()) {
        m_siteIconUuid.clear();
        setHeaderImage(kindImage);
    }
    if (!m_icons)
        return;
    const QString uuid = shown->uuid();
    m_icons->requestThumbnail(uuid, m_presenter->address(), this, [this, update, uuid, kindImage](const QImage &icon) {
        if (update != m_updateId)
            return; // the pane was updated since: this answer is not for what it shows now
        if (!icon.isNull()) {
            setHeaderImage(QIcon(QPixmap::fromImage(icon)));
            m_siteIconUuid = uuid;
        } else if (m_siteIconUuid == uuid) {
            m_siteIconUuid.clear();
            setHeaderImage(kindImage);
        }
    });
}

void VHItemDetailView::rowsChanged()
{
    updateImageView();
    updateDeleteButtons();
    updateCheckboxFields();
    m_table->updateSpans();
    m_table->resizeRowsToContents();
    updateButtons();
}

void VHItemDetailView::applyGeneratedPassword(const QString &rowKey, const QString &password)
{
    const int row = m_model->rowOfKey(rowKey);
    if (row < 0 || !m_presenter->editMode())
        return;
    const QModelIndex index = m_model->index(row, VHDetailTableModel::ValueColumn);
    if (auto *field = qobject_cast<QLineEdit *>(m_table->indexWidget(index)))
        field->setText(password);
    m_presenter->setRowValue(row, password);
}

void VHItemDetailView::returnToField(const QString &key)
{
    m_popovers->reopenField(key);
}

void VHItemDetailView::editRow(const QString &key)
{
    if (!m_presenter->edit())
        return;
    QTimer::singleShot(0, this, [this, key] {
        const int row = m_model->rowOfKey(key);
        if (row >= 0)
            m_navigation->focusValue(row);
    });
}

void VHItemDetailView::showResult(bool ok, const QString &message)
{
    if (ok) {
        m_error->hide();
    } else {
        showError(tr("The item could not be saved: %1").arg(message));
        // The save closed the field being typed in; typing goes on there.
        reopenClosedField();
    }
    updateButtons();
}

void VHItemDetailView::showError(const QString &text)
{
    m_error->setText(text);
    m_error->show();
    // The keyboard stays where it was: a screen reader hears why, once.
    VHAnnouncer::announce(m_error, text);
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
        // The keyboard's double click: copy, with the feedback.
        const VHRowItemPtr row = m_model->rowAt(m_table->currentIndex().row());
        if (row && row->isSavable())
            m_popovers->copyRow(row);
        return;
    }
    QWidget::keyPressEvent(event);
}
