#pragma once

#include <QPointer>
#include <QTableView>

// The detail table: a table of labels and values whose clicks go to its
// owner as reports instead of selecting rows. While `passClicks` is off (view
// mode) a press does nothing else; while it is on (edit mode) the table handles
// it as well, so a click starts editing the value under it. Keyboard focus moves
// from cell to cell as in any table, so every row can be reached without a mouse.
class VHDetailTableView final : public QTableView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHDetailTableView)

public:
    explicit VHDetailTableView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    void setPassClicks(bool on) { m_passClicks = on; }
    bool passClicks() const { return m_passClicks; }
    // Spans the group rows over both columns; call after the rows changed.
    void updateSpans();
    bool isEditing() const { return state() == EditingState; }
    // Hands the open editor's text to the model and closes it; the current cell stays.
    void commitOpenEditor();
    // Gives the keyboard to the field of `index`, which becomes the current
    // cell: its open editor as it is, else a new one with the caret after its
    // text. Answers false when the cell has no field (a check box), which then
    // has the keyboard itself.
    bool openField(const QModelIndex &index);

Q_SIGNALS:
    // A primary-button press: row and column under it (-1 where none), the click count.
    void clicked(int column, int row, int clickCount);
    // Return, Enter or Space on the current cell in view mode: the action menu.
    void activatedByKeyboard(int column, int row);
    // An assistive technology's action on a cell (its Toggle): a click's
    // counterpart for a screen reader or voice control.
    void activatedByAccessibility(int column, int row);
    // An editor opened on `index` (indexWidget(index) is it): a click, a key or
    // Tab brought the keyboard into a field.
    void editorOpened(const QModelIndex &index);
    // The editor of `index` closes, its text handed to the model (or dropped).
    void editorClosed(const QModelIndex &index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Tab and Backtab go from value to value: in edit mode to the next cell that
    // takes input, in view mode to the next value; past the last, focus leaves.
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(
        const QModelIndex &index, const QEvent *event = nullptr) const override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    // A field that opens shows its whole text with the caret after it: the
    // next key typed goes in after the text instead of replacing it.
    static void placeCaretAtEnd(QWidget *editor);
    // Tells assistive technology where the caret of the editor just opened is.
    static void tellCaret(QWidget *editor);
    // A drag of a row by its label (the model says which labels drag).
    void startRowDrag(const QModelIndex &index);

    bool m_passClicks = false;
    QPersistentModelIndex m_dragIndex;
    QPoint m_pressPos;
    QPointer<QWidget> m_openedEditor;
    QPersistentModelIndex m_openedIndex;
};
