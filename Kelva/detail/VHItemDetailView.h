#pragma once

#include "VHDetailNavigation.h"
#include "VHRowActions.h"
#include "VHRowItem.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QCalendarWidget;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class VHDetailCellDelegate;
class VHDetailHeaderView;
class VHDetailPresenter;
class VHDetailTableModel;
class VHDetailTableView;
class VHPopover;
class VHPreviewCache;

// The row-based item pane: the header with the title, the Edit, Save, Cancel,
// Restore, Favourite and add-field buttons, the detail table and the line that
// says why a save failed. It shows what the presenter holds and sends it the
// user's intents; it keeps no item state of its own.
//
// In view mode a click on a value opens its actions after 0.3 s (a double click
// in that time copies the value or opens the address instead); Return or Space
// on the current value opens them at once, Ctrl+C copies it. In edit mode the
// values are edited in place and Escape leaves edit mode; Tab goes round the
// title, the fields (a custom field's delete button after its value) and the
// buttons, and Ctrl+Up and Ctrl+Down move a custom field among the others.
//
// The popovers (actions, copy feedback, history) are child widgets of the pane,
// so they go with it when another item is shown; delays are timers it owns.
class VHItemDetailView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHItemDetailView)

public:
    // `icons` gives web logins their site's icon in the header; null shows the
    // kind's image only.
    explicit VHItemDetailView(
        VHDetailPresenter *presenter, VHPreviewCache *icons = nullptr, QWidget *parent = nullptr);

    VHDetailTableView *tableView() const { return m_table; }
    VHDetailTableModel *model() const { return m_model; }
    VHDetailHeaderView *headerView() const { return m_header; }
    QLabel *errorLabel() const { return m_error; }
    // Says that a save kept changes made elsewhere during the edit.
    QLabel *noticeLabel() const { return m_notice; }
    VHPopover *actionPopover() const { return m_actionPopover; }
    VHPopover *copyFeedbackPopover() const { return m_copyFeedback; }
    VHPopover *historyPopover() const { return m_historyPopover; }
    VHPopover *datePopover() const { return m_datePopover; }
    QCalendarWidget *datePicker() const { return m_datePicker; }
    QTableWidget *historyTable() const { return m_historyTable; }
    VHRowItemPtr clickedRowItem() const { return m_clickedRowItem; }
    void setConcealPasswords(bool on);
    // Locking closes every popover and notes the field being typed in (edit
    // mode); the unlock gives it the keyboard again while still editing.
    void windowWillLock();
    void windowDidUnlock();
    // The field that has the keyboard while a question is open: a question
    // closes it, and an answer that keeps editing opens it again.
    void rememberField();
    void returnToField(bool reopen);

    // Ends the editor that is open so that its text reaches the row.
    void commitEditing();
    // The intents of the buttons and the action menu.
    void save();
    void copyToClipboard();
    void revealPassword();
    void showHistory();
    void openURL();
    void editRow();
    // Runs one entry of the action popover on the clicked row, then closes it.
    void runAction(VHRowActions::Kind kind);

    // Puts a generated password into the row of `rowKey`: first into its open
    // field, so the user sees it, then into the row as typing would.
    void applyGeneratedPassword(const QString &rowKey, const QString &password);
    // The open generator popover, closed by Escape, by moving to another row,
    // by leaving edit mode and by the lock.
    void setGeneratorPopover(QWidget *popover);
    // The generator closed from inside: the keyboard goes back to the field of
    // `key`, and the generator stays closed.
    void returnToField(const QString &key);
    QWidget *generatorPopover() const { return m_generator; }

    // How long a single click waits for a second one before the actions open,
    // and how long the copy feedback stays (seconds, scaled by VHTiming).
    static constexpr double ActionDelay = 0.3;
    static constexpr double CopyFeedbackDuration = 1.0;

Q_SIGNALS:
    // The window's services carry these out: the password clipboard clears
    // itself after a while, and addresses go to the user's browser.
    void copyRequested(const QString &text);
    void openUrlRequested(const QUrl &url);
    // Edit mode: the keyboard or a click reached the value of a password row.
    // `field` is the editor the user types in; a password generator opens at it
    // and hands its passwords to applyGeneratedPassword().
    void generatorRequested(const QString &rowKey, QLineEdit *field);
    // The user left a web login's address field holding another address than
    // the stored one: the item's cached site icon is to be dropped.
    void siteIconStale(const QString &uuid);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateButtons();
    void modeChanged(bool editMode);
    void rowsChanged();
    void tableClicked(int column, int row, int clickCount);
    // Opens, moves or closes the action popover at once for the row.
    void doShowActionPopover(int row);
    void showCopyFeedbackPopover();
    void closePopovers();
    void editorOpened(const QModelIndex &index);
    QList<VHDetailNavigation::Row> navigationRows() const;
    // Moves the keyboard on from the title field or the table's current cell.
    bool navigate(QObject *from, VHDetailNavigation::Key key);
    // Tab, Return, Shift-Tab and Escape of edit mode, from a field, the table or the title.
    bool handleEditKey(QObject *from, const QKeyEvent *event);
    QRect valueRect(int row) const;
    // Gives the keyboard to the cell, opening its field.
    void openCell(const QModelIndex &index);
    // Answers whether a value from `row` on took the keyboard.
    bool focusValue(int row);
    // The buttons under the title that Tab reaches in edit mode, in their order.
    QList<QWidget *> buttonStops() const;
    QWidget *deleteButtonOf(int row) const;
    int rowOfDeleteButton(const QObject *button) const;
    void focusControl(QWidget *control, Qt::FocusReason reason);
    // Ctrl+Up and Ctrl+Down: the custom row being edited moves among the custom rows.
    bool moveCustomRowByKeyboard(QObject *from, bool up);
    // The delete buttons of the custom rows, present in edit mode only.
    void updateDeleteButtons();
    static void nameDeleteButton(QWidget *button, const QString &label);
    void showResult(bool ok, const QString &message);
    // Edit mode: the date picker beside the field of a date row, set to the
    // row's date (now when it has none). The field keeps the keyboard; Alt+Down
    // gives it to the picker. A day picked goes into the row at once, at the
    // time of day the value had, and the picker closes.
    void showDatePickerPopover(int row);
    void datePickerAction(const QDate &date);
    // Gives the keyboard to the value field of the row of `key`, opening it again if it closed.
    void reopenField(const QString &key);
    // The header's image: a web login's site icon (from the cache, fetched off
    // the GUI thread when missing), a licence's program icon, else the kind's
    // image. An answer that arrives after a later update is dropped.
    void updateImageView();
    void setHeaderImage(const QIcon &icon);

    static constexpr int ActionRowHeight = 20;
    static constexpr int HistoryRowHeight = 27;

    VHDetailPresenter *m_presenter;
    VHPreviewCache *m_icons;
    quint64 m_updateId = 0; // grows with every updateImageView()
    QString m_siteIconUuid; // the item whose site icon the header shows
    bool m_iconOfEditedAddress = false; // an edited address's icon is in the cache
    VHDetailHeaderView *m_header;
    VHDetailTableView *m_table;
    VHDetailTableModel *m_model;
    VHDetailCellDelegate *m_delegate;
    QLabel *m_error;
    QLabel *m_notice;
    QPushButton *m_editButton;
    QPushButton *m_saveButton;
    QPushButton *m_cancelButton;
    QPushButton *m_restoreButton;
    QPushButton *m_favoriteButton;
    QPushButton *m_addButton;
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
    QString m_lockedFieldKey; // the row whose field had the keyboard at the lock or the question
    QTimer m_actionTimer;
    QTimer m_copyFeedbackTimer;
    VHRowItemPtr m_clickedRowItem;
};
