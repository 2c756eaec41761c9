#pragma once

#include "VHItemRowView.h"

#include <QStyledItemDelegate>

// Draws a row of an item list: the icon, the title and under it the grey info
// line, over a pale selection. The texts keep their colours on a selected row.
// Reads Qt::DisplayRole (title), Qt::DecorationRole (icon) and InfoRole.
//
// Where the model lets a title be edited, the editor is a line over the title,
// filled once when it opens: a refill that changes the row meanwhile does not
// overwrite what the user is typing, nor move the caret. Return and Tab commit
// (Tab does not go on to edit the next row), Escape cancels; the end of an edit
// goes to the owner by the row's KeyRole.
class VHItemCellView final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHItemCellView)

public:
    // The role of the row's identity (a uuid) in models drawn by this delegate.
    static constexpr int KeyRole = Qt::UserRole + 1;
    // The role of the info line in models drawn by this delegate.
    static constexpr int InfoRole = Qt::UserRole + 3;

    explicit VHItemCellView(QObject *parent = nullptr);

    VHItemRowView &rowView() { return m_rowView; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    // The KeyRole of the row an editor edits.
    static QString editedKey(const QWidget *editor);

    static QColor titleColor();
    static QColor infoColor();

Q_SIGNALS:
    // The title editor of the row `key` ended with `text` (Return, Tab, or the
    // focus left it).
    void titleCommitted(const QString &key, const QString &text) const;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    VHItemRowView m_rowView;
};
