#pragma once

#include "VHDetailNavigation.h"

#include <QList>
#include <QObject>

class QKeyEvent;
class QLineEdit;
class QModelIndex;
class QWidget;
class VHDetailPresenter;
class VHDetailTableModel;
class VHDetailTableView;
class VHItemDetailPopovers;

// The keyboard of the item pane's edit mode. Tab goes round the title, the
// fields (a custom field's delete button after its value) and the buttons under
// the title; Return goes from field to field and round to the title; Escape
// closes the field's generator or date picker, else leaves edit mode without
// saving; Ctrl+Up and Ctrl+Down move a custom field among the others.
//
// It watches the title field, the table, the buttons and the delete buttons it
// is installed on, and the table's open fields through the cell delegate.
class VHItemDetailNavigation final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHItemDetailNavigation)

public:
    // `buttons` are the buttons under the title that Tab reaches in edit mode,
    // in their order, while they are shown and enabled.
    VHItemDetailNavigation(QWidget *pane, VHDetailPresenter *presenter, VHDetailTableView *table,
        VHDetailTableModel *model, QLineEdit *title, VHItemDetailPopovers &popovers, const QList<QWidget *> &buttons);

    // Tab, Return, Shift-Tab and Escape of edit mode, from a field, the table or the title.
    bool handleEditKey(QObject *from, const QKeyEvent *event);
    QList<VHDetailNavigation::Row> navigationRows() const;
    // Gives the keyboard to the first value from `row` on that takes input,
    // opening its field; answers whether there was one.
    bool focusValue(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Moves the keyboard on from the title field or the table's current cell.
    bool navigate(QObject *from, VHDetailNavigation::Key key);
    // The buttons under the title that Tab reaches in edit mode, in their order.
    QList<QWidget *> buttonStops() const;
    QWidget *deleteButtonOf(int row) const;
    // The cell whose field or check box `from` is; else the table's current cell.
    QModelIndex cellOf(const QObject *from) const;
    int rowOfDeleteButton(const QObject *button) const;
    void focusControl(QWidget *control, Qt::FocusReason reason);
    // Ctrl+Up and Ctrl+Down: the custom row being edited moves among the custom rows.
    bool moveCustomRowByKeyboard(QObject *from, bool up);

    QWidget *m_pane;
    VHDetailPresenter *m_presenter;
    VHDetailTableView *m_table;
    VHDetailTableModel *m_model;
    QLineEdit *m_title;
    VHItemDetailPopovers &m_popovers;
    QList<QWidget *> m_buttons;
};
