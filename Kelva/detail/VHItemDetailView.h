#pragma once

#include "VHRowItem.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class VHDetailCellDelegate;
class VHDetailHeaderView;
class VHDetailPresenter;
class VHDetailTableModel;
class VHDetailTableView;

// The row-based item pane: the header with the title, the Edit, Save, Cancel,
// Restore, Favourite and add-field buttons, the detail table and the line that
// says why a save failed. It shows what the presenter holds and sends it the
// user's intents; it keeps no item state of its own.
//
// In view mode a click on a value opens its actions after 0.3 s (a double click
// in that time copies the value or opens the address instead); Return or Space
// on the current value opens them at once. In edit mode the values are edited
// in place and Escape leaves edit mode.
class VHItemDetailView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHItemDetailView)

public:
    explicit VHItemDetailView(VHDetailPresenter *presenter, QWidget *parent = nullptr);

    VHDetailTableView *tableView() const { return m_table; }
    VHDetailTableModel *model() const { return m_model; }
    VHDetailHeaderView *headerView() const { return m_header; }
    QLabel *errorLabel() const { return m_error; }
    QMenu *actionMenu() const { return m_actionMenu; }
    QWidget *historyPopover() const { return m_history; }
    VHRowItemPtr clickedRowItem() const { return m_clickedRowItem; }
    void setConcealPasswords(bool on);

    // Ends the editor that is open so that its text reaches the row.
    void commitEditing();
    // The intents of the buttons and the action menu.
    void save();
    void copyToClipboard();
    void revealPassword();
    void showHistory();
    void openURL();
    void editRow();

    // How long a single click waits for a second one before the actions open.
    static constexpr int ActionDelayMs = 300;

Q_SIGNALS:
    // The window's services carry these out: the password clipboard clears
    // itself after a while, and addresses go to the user's browser.
    void copyRequested(const QString &text);
    void openUrlRequested(const QUrl &url);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateButtons();
    void modeChanged(bool editMode);
    void rowsChanged();
    void tableClicked(int column, int row, int clickCount);
    void showActionMenu(int row);
    void focusValue(int row);
    // The delete buttons of the custom rows, present in edit mode only.
    void updateDeleteButtons();
    void showResult(bool ok, const QString &message);

    VHDetailPresenter *m_presenter;
    VHDetailHeaderView *m_header;
    VHDetailTableView *m_table;
    VHDetailTableModel *m_model;
    VHDetailCellDelegate *m_delegate;
    QLabel *m_error;
    QPushButton *m_editButton;
    QPushButton *m_saveButton;
    QPushButton *m_cancelButton;
    QPushButton *m_restoreButton;
    QPushButton *m_favoriteButton;
    QToolButton *m_addButton;
    QMenu *m_actionMenu;
    QPointer<QWidget> m_history;
    QTimer m_actionTimer;
    VHRowItemPtr m_clickedRowItem;
};
