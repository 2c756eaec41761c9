#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QToolButton;
class VHChooserPresenter;

// The login chooser: a search field, the choice of kind (web logins, wallet,
// favourites), the list, and the edit button on the row under the pointer (or,
// from the keyboard, on the current row). Up and Down in the search field move
// through the list, Return chooses, Escape in an empty search field cancels.
class VHChooserView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHChooserView)

public:
    VHChooserView(VHChooserPresenter &presenter, QWidget *parent = nullptr);

    // A new showing for `hostName`: empty search, the list built again.
    void prepare(const QString &hostName);
    void focusSearch();

    QLineEdit *searchField() const { return m_searchField; }
    QListView *tableView() const { return m_tableView; }
    QToolButton *editButton() const { return m_editButton; }
    QComboBox *chooserButton() const { return m_chooserButton; }
    bool isPlaceholderShown() const;
    int currentRow() const;
    // What Down and Return do, aimed at one row (assistive technology aims so):
    // make a choosable row the current one; then choose it.
    void moveToRow(int row);
    void chooseRow(int row);

Q_SIGNALS:
    void chosen(int row);
    void cancelRequested();
    // What a screen reader should say that it cannot hear from the search
    // field, where the keyboard stays: how many rows a new query lists and
    // which of them Return chooses, and the row Up or Down went to.
    void announcement(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void listReady();
    void moveCurrent(int step);
    QString rowText(int row) const;
    void makeCurrent(int row);
    void chooseCurrent();
    void placeEditButton();
    int editRow() const;

    VHChooserPresenter &m_presenter;
    QLineEdit *m_searchField;
    QComboBox *m_chooserButton;
    QListView *m_tableView;
    QLabel *m_placeholderLabel;
    QToolButton *m_editButton;
    int m_highlightedRow = -1; // the row under the pointer
    // The login the user moved to, kept when the list is built again under them
    // (the store changed) so that Return still chooses it; empty until they move.
    QString m_movedToUuid;
    bool m_announceListing = false; // the next list is for a new query
};
