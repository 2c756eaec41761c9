/*
 * Takes a title edit from opening the row's editor to the stored result. The delegate reports a
 * finished edit to commitTitle(), which lets the presenter show the text and say whether a write
 * is due; VHItemCommands makes the write and reports to saved(). A cancelled edit comes in through
 * closeEditor instead and ends in the presenter's cancelEdit().
 */
#include "VHItemRenamer.h"

#include "VHBrowseState.h"
#include "VHItemCellView.h"
#include "VHItemCommands.h"
#include "VHItemListPresenter.h"

#include <QAbstractItemView>
#include <QLineEdit>

VHItemRenamer::VHItemRenamer(QAbstractItemView &list, VHItemCellView &cellView, VHItemListPresenter &presenter,
                             VHBrowseState &state, VHItemCommands &commands, QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_cellView(cellView)
    , m_presenter(presenter)
    , m_state(state)
    , m_commands(commands)
{
    // The model keeps this function with `this` captured, so the renamer must live as long as the
    // model may call it.
    m_presenter.model().setTitleEditable([this](const VHItemRow &row) { return isTitleEditable(row); });
    connect(&m_cellView, &VHItemCellView::titleCommitted, this, &VHItemRenamer::commitTitle);
    connect(&m_cellView, &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget *editor, QAbstractItemDelegate::EndEditHint hint) {
                // Only this hint means the edit was given up. A finished edit arrives through
                // titleCommitted, so other hints need nothing here.
                if (hint == QAbstractItemDelegate::RevertModelCache)
                    m_presenter.cancelEdit(VHItemCellView::editedKey(editor));
            });
    connect(&m_commands, &VHItemCommands::titleSaved, this, &VHItemRenamer::saved);
}

bool VHItemRenamer::isTitleEditable(const VHItemRow &row) const
{
    // Not the item the detail pane is editing: its save would put the old title back.
    return !m_state.isBeingEdited(row.uuid());
}

void VHItemRenamer::editTitle(const QString &uuid)
{
    const int row = uuid.isEmpty() ? -1 : m_presenter.model().rowOfUuid(uuid);
    if (row < 0)
        return;
    const QModelIndex index = m_presenter.model().index(row);
    // Checked before the list is touched, so a refused edit moves neither the current row nor the
    // focus.
    if (!(index.flags() & Qt::ItemIsEditable))
        return;
    m_list.scrollTo(index);
    m_list.setCurrentIndex(index);
    // Must come before edit(): focus given to the list afterwards would be taken from the editor,
    // and leaving the editor ends the edit.
    m_list.setFocus(Qt::OtherFocusReason);
    m_list.edit(index);
}

void VHItemRenamer::renameItem()
{
    // Without a current row the uuid is empty, and editTitle() then does nothing.
    editTitle(m_presenter.model().rowFor(m_list.currentIndex())
                  ? m_presenter.model().rowAt(m_list.currentIndex().row()).uuid()
                  : QString());
}

bool VHItemRenamer::canRenameItem() const
{
    const QString uuid = m_presenter.selectedUuid();
    const int row = uuid.isEmpty() ? -1 : m_presenter.model().rowOfUuid(uuid);
    // The same flag editTitle() checks, so both give one answer for the same row.
    return row >= 0 && (m_presenter.model().index(row).flags() & Qt::ItemIsEditable);
}

void VHItemRenamer::cancelEditing()
{
    // (A closed editor lingers, hidden, until deleted.)
    for (QLineEdit *editor : m_list.viewport()->findChildren<QLineEdit *>(QStringLiteral("itemTitleEditor"))) {
        if (editor->isVisible())
            Q_EMIT m_cellView.closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
}

void VHItemRenamer::commitTitle(const QString &uuid, const QString &text)
{
    // The presenter has noted the new title before the write starts, so the report always finds it
    // there.
    if (const std::optional<VHItemCommands::TitleSave> save = m_presenter.commitTitle(uuid, text))
        m_commands.saveTitle(*save);
}

void VHItemRenamer::saved(const QString &uuid, bool ok, const QString &message)
{
    // Done after a failed write too: otherwise the row would go on showing a title the store does
    // not hold.
    m_presenter.titleSaved(uuid);
    // A pane showing the item shows the stored title; a new item named here is
    // no longer new once stored.
    if (ok)
        m_state.announceStoreWritten({uuid}, this);
    Q_EMIT titleSaved(ok, message);
}
