#pragma once

#include "VHRowActions.h"
#include "VHRowItem.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QCalendarWidget;
class QDate;
class QLineEdit;
class QModelIndex;
class QTableWidget;
class QWidget;
class VHDetailPresenter;
class VHDetailTableModel;
class VHDetailTableView;
class VHPopover;

// The popovers of the item pane: a value's actions, the copy feedback, the
// password history and, in edit mode, the date picker beside a date's field and
// the password generator the window opens at a password's field.
//
// In view mode a click on a value opens its actions after 0.3 s (a double click
// in that time copies the value or opens the address instead); a second click
// on the same value closes them, and a click on another value moves them there.
//
// The popovers are child widgets of the pane, so they go with it when another
// item is shown; delays are timers this object owns.
class VHItemDetailPopovers final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHItemDetailPopovers)

public:
    // The popovers are made children of `pane`, over `table`.
    VHItemDetailPopovers(QWidget *pane, VHDetailPresenter *presenter, VHDetailTableView *table,
        VHDetailTableModel *model);

    VHPopover *actionPopover() const { return m_actionPopover; }
    VHPopover *copyFeedbackPopover() const { return m_copyFeedback; }
    VHPopover *historyPopover() const { return m_historyPopover; }
    VHPopover *datePopover() const { return m_datePopover; }
    QCalendarWidget *datePicker() const { return m_datePicker; }
    QTableWidget *historyTable() const { return m_historyTable; }
    // The row whose actions are open or about to open.
    VHRowItemPtr clickedRowItem() const { return m_clickedRowItem; }

    // The intents of the action popover, on the clicked row.
    void copyToClipboard();
    void revealPassword();
    void showHistory();
    void openURL();
    // Runs one entry of the action popover on the clicked row, then closes it.
    void runAction(VHRowActions::Kind kind);

    // The actions of the row at once (the keyboard or a screen reader): it
    // becomes the clicked row.
    void showActionPopover(int row);
    // Copies the row's value and shows the copy feedback beside it.
    void copyRow(const VHRowItemPtr &row);
    void closePopovers();

    // The open generator popover, closed by Escape, by moving to another row,
    // by leaving edit mode and by the lock.
    void setGeneratorPopover(QWidget *popover);
    QWidget *generatorPopover() const { return m_generator; }
    // The generator and the date picker, which serve one field, closed.
    void closeFieldPopovers();
    // Escape in a field: closes the generator, else the date picker. Answers
    // false when neither was open.
    bool closeFieldPopover();
    // Alt+Down: the keyboard goes to the open date picker. False when none is open.
    bool focusDatePicker();
    // Gives the keyboard to the value field of the row of `key`, opening it again if it closed.
    void reopenField(const QString &key);

    // How long a single click waits for a second one before the actions open,
    // and how long the copy feedback stays (seconds, scaled by VHTiming).
    static constexpr double ActionDelay = 0.3;
    static constexpr double CopyFeedbackDuration = 1.0;

Q_SIGNALS:
    void copyRequested(const QString &text);
    void openUrlRequested(const QUrl &url);
    // Edit mode: the keyboard or a click reached the value of a password row.
    void generatorRequested(const QString &rowKey, QLineEdit *field);
    // The action popover's Edit: the item is to be edited, from the row of `rowKey`.
    void editRequested(const QString &rowKey);

private:
    void tableClicked(int column, int row, int clickCount);
    // Opens, moves or closes the action popover at once for the row.
    void doShowActionPopover(int row);
    void showCopyFeedbackPopover();
    void editorOpened(const QModelIndex &index);
    QRect valueRect(int row) const;
    // Edit mode: the date picker beside the field of a date row, set to the
    // row's date (now when it has none). The field keeps the keyboard; Alt+Down
    // gives it to the picker. A day picked goes into the row at once, at the
    // time of day the value had, and the picker closes.
    void showDatePickerPopover(int row);
    void datePickerAction(const QDate &date);

    static constexpr int ActionRowHeight = 20;
    static constexpr int HistoryRowHeight = 27;

    QWidget *m_pane;
    VHDetailPresenter *m_presenter;
    VHDetailTableView *m_table;
    VHDetailTableModel *m_model;
    VHPopover *m_actionPopover;
    VHPopover *m_copyFeedback;
    VHPopover *m_historyPopover;
    QTableWidget *m_historyTable;
    VHPopover *m_datePopover;
    QCalendarWidget *m_datePicker;
    QString m_dateRowKey; // the date row the picker writes to
    QDateTime m_datePrimed; // the moment the picker opened at
    bool m_reopening = false; // a field opens again after its picker closed
    QPointer<QWidget> m_generator;
    QTimer m_actionTimer;
    QTimer m_copyFeedbackTimer;
    VHRowItemPtr m_clickedRowItem;
};
