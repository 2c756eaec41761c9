#include "VHDetailView.h"

#include "VHAlert.h"
#include "VHAnnouncer.h"
#include "VHAttributedString.h"
#include "VHBrowseState.h"
#include "VHDetailTableModel.h"
#include "VHDetailTableView.h"
#include "VHItemData.h"
#include "VHColoredView.h"
#include "VHDetailPresenter.h"
#include "VHFilePresenter.h"
#include "VHFileView.h"
#include "VHItemDetailView.h"
#include "VHNoteView.h"
#include "VHPasswordGeneratorView.h"
#include "VHTypes.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedLayout>

#include <utility>

VHDetailView::VHDetailView(const Services &services, VHBrowseState &state, QObject *parent)
    : VHViewController(parent)
    , m_services(services)
    , m_state(state)
    , m_presenter(new VHDetailPresenter(services.store, this))
{
    m_state.followWritesOfOthers(this, [this](const QStringList &uuids) { storeWritten(uuids); });
    connect(&m_state, &VHBrowseState::newItemWaiting, this, &VHDetailView::newItemWaiting);
    auto *surface = new VHColoredView;
    surface->setColor(Qt::white);
    surface->setObjectName(QStringLiteral("detailView"));
    surface->setAccessibleName(tr("Item details"));
    setView(surface);

    m_placeholder = new QLabel;
    m_placeholder->setObjectName(QStringLiteral("detailPlaceholder"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setTextFormat(Qt::RichText);
    QFont placeholderFont = m_placeholder->font();
    placeholderFont.setPixelSize(20);
    m_placeholder->setFont(placeholderFont);
    m_itemDetailView = new VHItemDetailView(m_presenter, &m_services.previewCache);
    m_stack = new QStackedLayout(surface);
    m_stack->addWidget(m_placeholder);
    m_stack->addWidget(m_itemDetailView);
    m_noteView = new VHNoteView(m_presenter);
    m_stack->addWidget(m_noteView);
    m_filePool.setMaxThreadCount(6);

    connect(m_itemDetailView, &VHItemDetailView::copyRequested, this, &VHDetailView::copyRequested);
    connect(m_itemDetailView, &VHItemDetailView::openUrlRequested, this, &VHDetailView::openUrlRequested);
    connect(m_itemDetailView, &VHItemDetailView::generatorRequested, this, &VHDetailView::openGenerator);
    connect(m_presenter, &VHDetailPresenter::modeChanged, this, [this](bool on) {
        publishEdit();
        // A save or cancel hands the keyboard back to the item list, when the
        // keyboard was in this pane.
        QWidget *focus = QApplication::focusWidget();
        // Not when a new item comes next: the keyboard goes on to it.
        if (!on && !m_switching && !m_newItemAfterSave && focus && view()->isAncestorOf(focus))
            Q_EMIT focusHandedBack();
    });
    connect(m_presenter, &VHDetailPresenter::busyChanged, this, &VHDetailView::publishEdit);
    connect(m_presenter, &VHDetailPresenter::itemChanged, this, &VHDetailView::publishEdit);
    connect(m_presenter, &VHDetailPresenter::saveFinished, this, &VHDetailView::saveFinished);
    connect(m_presenter, &VHDetailPresenter::restoreQuestion, this, &VHDetailView::askToRestore);
    connect(m_presenter, &VHDetailPresenter::storeWritten, this, [this](const QString &uuid) {
        announceWrite(uuid);
        publishEdit();
    });
    // The title as typed is the new item's in the state, for the list's row.
    connect(m_presenter, &VHDetailPresenter::titleChanged, this, &VHDetailView::publishEdit);
    connect(m_presenter, &VHDetailPresenter::changedChanged, this, &VHDetailView::publishEdit);
    // The item stops being new only after the edit mode ended. Dropped, it
    // leaves the state, and the list, which sees it go without a write, its row.
    connect(m_presenter, &VHDetailPresenter::newItemDropped, this, [this](const QString &uuid) {
        publishEdit();
        if (m_state.isNewItem(uuid))
            m_state.clearNewItem();
    });
    updatePlaceholderText();
}

VHDetailView::~VHDetailView()
{
    delete m_question.data();
    delete m_fileView;
}

QMessageBox *VHDetailView::question() const
{
    return m_question;
}

bool VHDetailView::answerQuestionWithSave()
{
    const auto press = [](QMessageBox *box, const QString &button) {
        if (auto *save = box ? box->findChild<QAbstractButton *>(button) : nullptr)
            save->click();
    };
    if (m_asking) {
        // A test's answerer gives its own answer a moment later.
        press(m_question, QStringLiteral("saveButton"));
        return true;
    }
    if (m_askingToRestore) {
        press(m_restoreQuestion, QStringLiteral("acceptButton"));
        return true;
    }
    return false;
}

VHDetailView::SubView VHDetailView::subViewForType(qint64 type)
{
    switch (type) {
    case VHItemTypeImages:
    case VHItemTypeFolder:
        return SubView::Files;
    case VHItemTypeNote:
        return SubView::Note;
    default:
        return SubView::Rows;
    }
}

VHItemPtr VHDetailView::item() const
{
    const VHItemPtr copy = m_presenter->item();
    if (copy && m_shown && copy->uuid() == m_shown->uuid())
        return copy;
    return m_shown;
}

void VHDetailView::changeItem(const VHItemPtr &item, bool, bool, bool)
{
    m_represented = item;
    if (m_asking)
        return; // the open question's answer goes on to the newest selection
    // The same item handed again (a refill after the store reloaded) is no
    // selection change: refresh it, never ask.
    if (item && m_shown && item->uuid() == m_shown->uuid()) {
        // While a save of a new item comes back the list may still hand it as
        // new, or already as stored, before this pane has it so: no refresh then.
        if (item->isNewItem() == this->item()->isNewItem())
            update();
        updatePlaceholderText();
        return;
    }
    if (m_presenter->isChanged()) {
        ask();
        return;
    }
    switchTo(item);
}

void VHDetailView::setSelectionCount(qsizetype count)
{
    m_selectionCount = count;
    updatePlaceholderText();
}

void VHDetailView::switchTo(const VHItemPtr &item)
{
    m_switchAfterSave = false;
    // A new item this pane leaves unsaved, one it never edited (a folder of
    // files the list names in its row), is no longer this pane's to publish.
    if (m_shown && (!item || item->uuid() != m_shown->uuid()) && m_state.isNewItem(m_shown->uuid()))
        m_state.clearNewItem();
    m_shown = item;
    m_subView = item ? subViewForType(item->type()) : SubView::None;
    m_switching = true;
    // The item made in the window is edited as a record of this pane's own,
    // made from the state's value.
    if (const VHBrowseState::NewItem made = m_state.newItem();
        item && !made.folderUuid.isEmpty() && m_state.isNewItem(item->uuid()))
        m_presenter->showNewItem(made);
    else
        m_presenter->showItem(item);
    m_switching = false;
    // Albums and folders of files get a fresh attachment view each time.
    delete m_fileView;
    m_fileView = nullptr;
    if (m_subView == SubView::Files) {
        m_fileView = new VHFileView(m_services.store, &m_services.defaults, m_filePool, this);
        m_fileView->setLocked(m_lockCheck && m_lockCheck());
        // Attachments added, renamed or deleted: the list shows the item's new date.
        connect(m_fileView->presenter(), &VHFilePresenter::storeWritten, this,
                [this, uuid = item ? item->uuid() : QString()] { announceWrite(uuid); });
        m_stack->addWidget(m_fileView->view());
        m_fileView->placeInTabChainAfter(view());
        m_fileView->changeItem(item);
    }
    // A freshly created item opens in edit mode and counts as changed.
    if (item && item->isNewItem() && m_subView != SubView::Files) {
        m_presenter->edit();
        m_presenter->setChanged(true);
    }
    updateView();
    publishEdit();
}

void VHDetailView::updateView()
{
    updatePlaceholderText();
}

void VHDetailView::updatePlaceholderText()
{
    if (m_shown) {
        m_placeholder->clear();
        if (m_subView == SubView::Note)
            m_stack->setCurrentWidget(m_noteView);
        else if (m_fileView)
            m_stack->setCurrentWidget(m_fileView->view());
        else
            m_stack->setCurrentWidget(m_itemDetailView);
        return;
    }
    const bool several = m_selectionCount > 1;
    VHAttributedString text(several ? tr("Multiple [selection]") : tr("No [selection]"));
    QFont bold = m_placeholder->font();
    bold.setPixelSize(20); // the same size as the words around it
    bold.setWeight(QFont::DemiBold);
    text.decorateWithBoldFont(bold);
    text.setForegroundColor(QColor::fromRgbF(0.66f, 0.66f, 0.66f));
    const bool alreadySaid = m_stack->currentWidget() == m_placeholder && m_placeholder->accessibleName() == text.text();
    m_placeholder->setText(text.toHtml());
    m_placeholder->setAccessibleName(text.text());
    m_stack->setCurrentWidget(m_placeholder);
    // The keyboard stays in the list, whose rows a screen reader reads: it
    // hears that the pane shows none of the items selected.
    if (several && !alreadySaid)
        VHAnnouncer::announce(m_placeholder, text.text());
}

void VHDetailView::newItemWaiting()
{
    // The question open decides about the selection; the new item is not made.
    if (m_asking) {
        m_state.dropWaitingNewItem();
        return;
    }
    // A save of the changes runs already: the new item comes when it succeeded.
    if (m_presenter->isSaving()) {
        m_newItemAfterSave = true;
        return;
    }
    if (!m_presenter->isChanged()) {
        m_state.admitWaitingNewItem();
        return;
    }
    m_askingForNewItem = true;
    ask();
}

void VHDetailView::settleBeforeClosing(std::function<void(bool)> done, std::optional<VHAlertRole> answer)
{
    // Another question is open, or a save it asked for runs: that goes first.
    if (m_asking || m_closeAfterSave || m_switchAfterSave || m_newItemAfterSave) {
        done(false);
        return;
    }
    if (!m_presenter->isChanged()) {
        done(true);
        return;
    }
    m_closing = std::move(done);
    if (answer) {
        answerClosing(*answer);
        return;
    }
    ask();
}

void VHDetailView::ask()
{
    // Named by its title as it is on screen, typed or not.
    const VHItemPtr edited = item();
    const QString title = !edited ? QString() : edited == m_presenter->item() ? m_presenter->title() : edited->title();
    VHAlertRequest request;
    request.objectName = QStringLiteral("unsavedChangesQuestion");
    request.message = tr("Do you want to save the changes you made to \"%1\"?").arg(title);
    request.informativeText = tr("Your changes will be lost if you don't save them.");
    request.buttons = {{tr("Save"), VHAlertRole::Accept, QStringLiteral("saveButton")},
                       {tr("Don't save"), VHAlertRole::Destroy, QStringLiteral("dontSaveButton")},
                       {tr("Cancel"), VHAlertRole::Cancel, QStringLiteral("cancelButton")}};
    m_asking = true;
    m_itemDetailView->rememberField();
    m_question = VHAlert::show(view() ? view()->window() : nullptr, request,
                               [this, self = QPointer<VHDetailView>(this)](VHAlertRole role) {
                                   if (self)
                                       answer(role);
                               });
    publishEdit();
}

void VHDetailView::answer(VHAlertRole role)
{
    m_question.clear();
    m_asking = false;
    // The question took the keyboard from the field being edited, which closed
    // it; editing that goes on goes on in that field, not on the ring around its cell.
    const auto resume = qScopeGuard([this, role] { m_itemDetailView->returnToField(role == VHAlertRole::Cancel); });
    if (m_closing) {
        answerClosing(role);
        return;
    }
    if (std::exchange(m_askingForNewItem, false)) {
        // Nothing was selected meanwhile: the new item waits in the state.
        if (role == VHAlertRole::Accept) {
            m_itemDetailView->commitEditing();
            // A save that cannot start keeps the edit, and the new item is not made.
            if (m_presenter->save())
                m_newItemAfterSave = true;
            else
                m_state.dropWaitingNewItem();
        } else if (role == VHAlertRole::Cancel) {
            m_state.dropWaitingNewItem();
        } else {
            // Thrown away (a new item leaves the list), and the new one comes.
            m_presenter->cancel();
            m_state.admitWaitingNewItem();
        }
        publishEdit();
        return;
    }
    if (role == VHAlertRole::Accept) {
        // The new selection shows once the save succeeded; a failed save keeps
        // the edited item on screen, in edit mode, with the reason.
        m_itemDetailView->commitEditing();
        m_switchAfterSave = m_presenter->save();
        if (!m_switchAfterSave)
            switchTo(m_represented);
        return;
    }
    if (role == VHAlertRole::Cancel) {
        // Neither saved nor thrown away: the edit goes on, and the list shows
        // the edited item selected again.
        m_represented = m_shown;
        // The selection coming back is the shown item's: a refresh, no question.
        if (m_shown)
            Q_EMIT reselectRequested(m_shown->uuid());
        publishEdit();
        return;
    }
    // A new item thrown away leaves the state, and so the list.
    m_presenter->cancel();
    switchTo(m_represented);
}

void VHDetailView::answerClosing(VHAlertRole role)
{
    const std::function<void(bool)> done = std::exchange(m_closing, {});
    if (role == VHAlertRole::Accept && !isLocked()) {
        // The window closes once the save succeeded; a failed one keeps the
        // edit on screen, in edit mode, with the reason. (Behind the lock
        // screen there is no password to save with: the edit is kept.)
        m_itemDetailView->commitEditing();
        if (m_presenter->save())
            m_closeAfterSave = done;
        else
            done(false);
    } else if (role == VHAlertRole::Destroy) {
        m_presenter->cancel();
        done(true);
    } else {
        // Neither saved nor thrown away: the edit goes on where it was, and the
        // list shows the edited item selected, whatever was asked meanwhile.
        if (m_shown && m_represented != m_shown) {
            m_represented = m_shown;
            Q_EMIT reselectRequested(m_shown->uuid());
        }
        done(false);
    }
    publishEdit();
}

void VHDetailView::askToRestore(VHDetailPresenter::Gone gone)
{
    // Saving would bring back an item that someone else deleted or trashed:
    // only on the user's word. Escape and closing keep editing and write nothing.
    const VHItemPtr edited = item();
    const QString title = edited ? edited->title() : QString();
    VHAlertRequest request;
    if (gone == VHDetailPresenter::Gone::Trashed) {
        request.message = tr("\"%1\" was moved to the Trash while you edited it.").arg(title);
        request.informativeText = tr("Save your changes and take the item out of the Trash, or keep editing.");
        request.buttons = {VHAlertButton(tr("Save and Restore"), VHAlertRole::Accept),
                           VHAlertButton(tr("Keep Editing"), VHAlertRole::Cancel)};
    } else {
        request.message = tr("\"%1\" was deleted while you edited it.").arg(title);
        request.informativeText = tr("Save your changes as the item again, or keep editing.");
        request.buttons = {VHAlertButton(tr("Save Again"), VHAlertRole::Accept),
                           VHAlertButton(tr("Keep Editing"), VHAlertRole::Cancel)};
    }
    m_askingToRestore = true;
    m_restoreQuestion = VHAlert::show(
        view() ? view()->window() : nullptr, request, [self = QPointer(this)](VHAlertRole answer) {
            if (!self)
                return;
            self->m_askingToRestore = false;
            self->m_presenter->answerRestoreQuestion(answer == VHAlertRole::Accept);
        });
}

void VHDetailView::saveFinished(bool ok)
{
    if (const std::function<void(bool)> done = std::exchange(m_closeAfterSave, {}))
        done(ok);
    if (std::exchange(m_newItemAfterSave, false)) {
        // Saved, the new item comes; a failed save keeps the edit, with the
        // reason, and the new item is not made.
        if (ok)
            m_state.admitWaitingNewItem();
        else
            m_state.dropWaitingNewItem();
    }
    if (!m_switchAfterSave)
        return;
    // On failure the edited item stays; cancel() moves on to the selection.
    m_switchAfterSave = false;
    if (ok)
        switchTo(m_represented);
}

void VHDetailView::announceWrite(const QString &uuid)
{
    m_state.announceStoreWritten(uuid.isEmpty() ? QStringList() : QStringList{uuid}, this);
}

void VHDetailView::storeWritten(const QStringList &uuids)
{
    const VHItemPtr shown = item();
    if (!shown || (!uuids.isEmpty() && !uuids.contains(shown->uuid(), Qt::CaseInsensitive)))
        return;
    // A new item another pane stored (the list names new folders of files) is
    // new no more: from now on it reloads from the store.
    if (shown->isNewItem() && VHBrowseState::writeStored(uuids, shown->uuid()) && !m_presenter->editMode()) {
        shown->setNewItem(false);
        publishEdit();
    }
    update();
}

void VHDetailView::publishEdit()
{
    const VHItemPtr shown = item();
    m_state.setEdit({.item = shown ? shown->uuid() : QString(),
                     .trashed = shown && shown->dateTrashed() != 0,
                     .editing = m_presenter->editMode(),
                     .busy = m_presenter->isSaving()});
    m_state.setUnsavedChanges(m_presenter->isChanged());
    // A new item is the state's with its title as typed. It leaves the state
    // when it is dropped or this pane shows another item, or when a write of
    // it is announced (VHBrowseState stores it then), not here: the edit ends
    // before the save is announced, and the list would take it for dropped.
    if (!shown || !shown->isNewItem())
        return;
    VHBrowseState::NewItem made = m_state.isNewItem(shown->uuid()) ? m_state.newItem()
                                                                   : VHBrowseState::NewItem{shown->uuid(), shown->type(), {}};
    made.title = shown == m_presenter->item() ? m_presenter->title() : shown->title();
    m_state.setNewItem(made);
}

void VHDetailView::update()
{
    const VHItemPtr shown = item();
    const bool editNow = shown && m_state.takeEditWhenShown(shown->uuid());
    if (editNow && m_subView != SubView::Files) {
        m_presenter->edit();
        return;
    }
    if (m_fileView)
        m_fileView->update();
    m_presenter->reload();
}

void VHDetailView::close()
{
    delete m_question.data();
    m_asking = false;
    m_closing = {};
    m_closeAfterSave = {};
    m_askingForNewItem = false;
    m_state.dropWaitingNewItem();
    if (m_fileView)
        m_fileView->close();
}

void VHDetailView::edit()
{
    if (m_subView == SubView::Note && !m_asking)
        m_noteView->edit();
    else if (m_subView != SubView::Files && !m_asking)
        m_presenter->edit();
}

void VHDetailView::save()
{
    if (m_subView == SubView::Note && !m_asking)
        m_noteView->save();
    else if (m_subView != SubView::Files && !m_asking)
        m_itemDetailView->save();
}

void VHDetailView::cancel()
{
    if (m_subView == SubView::Files || m_asking)
        return;
    m_presenter->cancel();
    // A save asked by the question failed and kept the edited item: the
    // selection made meanwhile shows now.
    if (m_represented != m_shown && !(m_represented && m_shown && m_represented->uuid() == m_shown->uuid()))
        switchTo(m_represented);
}

void VHDetailView::setConcealPasswords(bool on)
{
    m_itemDetailView->setConcealPasswords(on);
}

void VHDetailView::windowWillLock()
{
    m_itemDetailView->windowWillLock();
    if (m_fileView)
        m_fileView->setLocked(true);
}

void VHDetailView::windowDidUnlock()
{
    m_itemDetailView->windowDidUnlock();
    if (m_fileView)
        m_fileView->setLocked(false);
}

void VHDetailView::openGenerator(const QString &rowKey, QLineEdit *field)
{
    VHItemDetailView *pane = m_itemDetailView;
    if (auto *open = qobject_cast<VHPasswordGeneratorView *>(pane->generatorPopover());
        open && open->isVisible() && m_generatorRowKey == rowKey) {
        open->attachToField(field); // the same row's field opened again
        return;
    }
    // A new generator for every opening: it starts from the stored settings.
    auto *generator = new VHPasswordGeneratorView(m_services.defaults, pane);
    generator->setAttribute(Qt::WA_DeleteOnClose);
    m_generatorRowKey = rowKey;
    pane->setGeneratorPopover(generator);
    connect(generator, &VHPasswordGeneratorView::passwordGenerated, pane,
        [pane, rowKey](const QString &password) { pane->applyGeneratedPassword(rowKey, password); });
    connect(m_presenter, &VHDetailPresenter::rowValueChanged, generator, [this, generator, rowKey](qsizetype row) {
        const VHRowItemList &rows = m_presenter->rows();
        if (row >= 0 && row < rows.size() && rows.at(row)->key() == rowKey)
            generator->updateLengthSlider(VHItemData::valueText(rows.at(row)->objectValue()));
    });
    connect(generator, &VHPasswordGeneratorView::closeRequested, pane, [pane, generator, rowKey] {
        // Back to the password field the generator belongs to, the generator closed:
        // one Escape closes it, the next one ends editing.
        generator->close();
        pane->returnToField(rowKey);
    });
    generator->updateLengthSlider(field->text());
    generator->attachToField(field);
    generator->show();
}
