#pragma once

#include <QObject>

class QAbstractItemView;
class VHBrowseState;
class VHItemCellView;
class VHItemCommands;
class VHItemListPresenter;
class VHItemRow;

// Titles edited in the item list's rows: which rows can be, the row's editor
// opened and given up, and the title saved off the GUI thread. GUI thread only.
class VHItemRenamer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHItemRenamer)

public:
    // Edits the titles of `list`'s rows, the presenter's, in the editors of
    // `cellView`, the list's delegate; `commands` save them.
    VHItemRenamer(QAbstractItemView &list, VHItemCellView &cellView, VHItemListPresenter &presenter,
                  VHBrowseState &state, VHItemCommands &commands, QObject *parent = nullptr);

    // Starts editing the title of the item of `uuid` in its row, when the list
    // lets it be edited: not in the Trash or a search, and not the item the
    // detail pane is editing (its save would put the old title back). Return or
    // leaving the row's editor saves the title, off the GUI thread; Escape
    // cancels, and an item added by "+" and not yet named goes again.
    void editTitle(const QString &uuid);
    // The same for the current row (F2 does it too).
    void renameItem();
    // Whether the selected item's title can be edited in its row now.
    bool canRenameItem() const;
    // Gives up a title being edited, as Escape does.
    void cancelEditing();

Q_SIGNALS:
    // A title was saved, or could not be: `message` says why.
    void titleSaved(bool ok, const QString &message);

private:
    void commitTitle(const QString &uuid, const QString &text);
    void saved(const QString &uuid, bool ok, const QString &message);
    bool isTitleEditable(const VHItemRow &row) const;

    QAbstractItemView &m_list;
    VHItemCellView &m_cellView;
    VHItemListPresenter &m_presenter;
    VHBrowseState &m_state;
    VHItemCommands &m_commands;
};
