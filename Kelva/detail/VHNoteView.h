#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class VHDetailPresenter;

// A secure note shown and edited as its title and one block of plain text.
// Like the row-based pane it is a view over the detail presenter, which holds
// the copy of the item, the edit mode and the changed mark: the note view only
// shows them and sends intents. Saving, favouring and restoring run off the GUI
// thread in the presenter; a save that fails keeps the note in edit mode, with
// what was typed, and says why.
//
// The body comes from the "note" field; an old note that has no fields at all
// keeps its text under "note" in its data, which is shown and, once saved,
// moves into the fields.
class VHNoteView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHNoteView)

public:
    explicit VHNoteView(VHDetailPresenter *presenter, QWidget *parent = nullptr);

    QLineEdit *titleTextField() const { return m_title; }
    QPlainTextEdit *textView() const { return m_text; }
    QLabel *errorLabel() const { return m_error; }
    QLabel *noticeLabel() const { return m_notice; }
    QPushButton *editButton() const { return m_editButton; }
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QPushButton *restoreButton() const { return m_restoreButton; }
    QPushButton *favoriteButton() const { return m_favoriteButton; }

    // Fills the view from the presenter's item and sets the buttons.
    void update();
    void edit();
    // Hands the body to the presenter and saves; answers whether a save started.
    bool save();
    void cancel();
    void updateTitleTextFieldMetrics();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateButtons();
    void showResult(bool ok, const QString &message);
    QString storedNote() const;
    int noteRow() const;

    VHDetailPresenter *m_presenter;
    QLineEdit *m_title;
    QPlainTextEdit *m_text;
    QLabel *m_error;
    QLabel *m_notice;
    QPushButton *m_editButton;
    QPushButton *m_saveButton;
    QPushButton *m_cancelButton;
    QPushButton *m_restoreButton;
    QPushButton *m_favoriteButton;
    bool m_filling = false; // the view, not the user, is changing the texts
};
