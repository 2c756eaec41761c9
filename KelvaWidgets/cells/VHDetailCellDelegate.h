#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include <functional>

// Draws and edits the cells of the detail table from the roles of
// VHDetailRoles: group rows in bold across both columns, labels in grey, values
// as text (dots while concealed), check boxes (VHCheckboxCell), and the editor each row type
// needs: a line, several lines for notes, a choice for pop-up rows, the date's
// text for dates (the pane adds a date picker beside it). Every editor carries
// its row's label as accessible name.
//
// Heights follow the value's text at the column's width; a password, concealed
// or code row keeps one line whatever its text, a spacer has 10 points more.
class VHDetailCellDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHDetailCellDelegate)

public:
    explicit VHDetailCellDelegate(QObject *parent = nullptr);

    static constexpr int RowHeight = 24;

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(
        QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(
        QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static QFont valueFont();

    // The value that `text` typed in the date row of `index` stands for: the
    // stored value when it is the text shown for it, seconds since the
    // reference date when it reads as a date (a month and year in a month/year
    // row), nothing when empty, else the text itself.
    static QVariant dateValue(const QModelIndex &index, const QString &text);

    // The owner sees an editor's key presses before the standard handling (which
    // closes the editor on Escape and moves on by cells on Tab); answering true
    // takes the key.
    using KeyHandler = std::function<bool(QWidget *editor, const QKeyEvent *event)>;
    void setKeyHandler(KeyHandler handler) { m_keyHandler = std::move(handler); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A check-box row's box turns on a click in it, or on Space.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

private:
    static bool isTurnable(const QModelIndex &index, const QWidget *view);
    void fillEditor(QWidget *editor, const QModelIndex &index) const;

    KeyHandler m_keyHandler;
    // The check-box row whose box the mouse holds down.
    QPersistentModelIndex m_pressed;
};
