#pragma once

#include "VHItemDetailPopovers.h"
#include "VHRowItem.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class VHDetailCellDelegate;
class VHDetailHeaderView;
class VHDetailPresenter;
class VHDetailTableModel;
class VHDetailTableView;
class VHItemDetailNavigation;
class VHPopover;
class VHPreviewCache;

// The row-based item pane: the header with the title, the Edit, Save, Cancel,
// Restore, Favourite and add-field buttons, the detail table and the line that
// says why a save failed. It shows what the presenter holds and sends it the
// user's intents; it keeps no item state of its own.
//
// In view mode a click on a value opens its actions (VHItemDetailPopovers);
// Return or Space on the current value opens them at once, Ctrl+C copies it.
// In edit mode the values are edited in place, and the keyboard goes round the
// title, the fields and the buttons (VHItemDetailNavigation).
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
    VHItemDetailPopovers *popovers() const { return m_popovers; }
    VHPopover *actionPopover() const { return m_popovers->actionPopover(); }
    VHPopover *copyFeedbackPopover() const { return m_popovers->copyFeedbackPopover(); }
    VHPopover *historyPopover() const { return m_popovers->historyPopover(); }
    VHPopover *datePopover() const { return m_popovers->datePopover(); }
    QCalendarWidget *datePicker() const { return m_popovers->datePicker(); }
    QTableWidget *historyTable() const { return m_popovers->historyTable(); }
    VHRowItemPtr clickedRowItem() const { return m_popovers->clickedRowItem(); }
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
    // The intent of the Save button.
    void save();

    // Puts a generated password into the row of `rowKey`: first into its open
    // field, so the user sees it, then into the row as typing would.
    void applyGeneratedPassword(const QString &rowKey, const QString &password);
    // The open generator popover, closed by Escape, by moving to another row,
    // by leaving edit mode and by the lock.
    void setGeneratorPopover(QWidget *popover) { m_popovers->setGeneratorPopover(popover); }
    // The generator closed from inside: the keyboard goes back to the field of
    // `key`, and the generator stays closed.
    void returnToField(const QString &key);
    QWidget *generatorPopover() const { return m_popovers->generatorPopover(); }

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
    // The constructor's parts: the widgets set up and laid out, then wired.
    void buildButtons();
    void buildMessageLines();
    void buildTable();
    void buildLayout();
    void connectTable();
    void connectButtons();
    void connectPresenter();
    // A kind of the Add Field menu: the new custom row, its label field open.
    void addCustomRow(qint64 type);
    void editorClosed(const QModelIndex &index);
    // The current field, closed while the table kept the keyboard in edit
    // mode, opens again with the caret after its text.
    void reopenClosedField();
    // A screen reader's press on a cell, taken as a click on it.
    void activatedByAccessibility(int column, int row);
    void updateButtons();
    void modeChanged(bool editMode);
    void rowsChanged();
    // The action popover's Edit: edit mode, with the keyboard in the row of `key`.
    void editRow(const QString &key);
    // The delete buttons of the custom rows, present in edit mode only.
    void updateDeleteButtons();
    // The check boxes of the check-box rows as fields, present in edit mode only.
    void updateCheckboxFields();
    // Answers whether the name changed.
    static bool nameDeleteButton(QWidget *button, const QString &label);
    // Tells assistive technology that the cells of `row` have new names.
    void tellRowRenamed(int row);
    void showResult(bool ok, const QString &message);
    // The line that says why a save or another write failed.
    void showError(const QString &text);
    // The header's image: a web login's site icon (from the cache, fetched off
    // the GUI thread when missing), a licence's program icon, else the kind's
    // image. An answer that arrives after a later update is dropped.
    void updateImageView();
    void setHeaderImage(const QIcon &icon);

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
    VHItemDetailPopovers *m_popovers;
    VHItemDetailNavigation *m_navigation = nullptr;
    QString m_lockedFieldKey; // the row whose field had the keyboard at the lock or the question
};
