#pragma once

#include "VHDetailPresenter.h"
#include "VHViewController.h"

#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QMessageBox;
class QStackedLayout;
class QUrl;
class Defaults;
class VHDatabase;
class VHBrowseState;
enum class VHAlertRole;
class VHDetailPresenter;
class VHFileView;
class VHItemDetailView;
class VHNoteView;
class VHPreviewCache;

// The detail container, the right-hand pane: it follows the item list's
// selection, shows the item's sub-view or a placeholder, and holds the pane's
// edit state. When the selection moves away from unsaved edits it asks whether
// to save them first; one question at a time, and a refresh of the same item
// (the store reloaded it) never asks.
//
// What it edits goes into the browse state, where the item list and the window
// read it; its writes are announced there, and it reloads its item when a
// write of another pane or of the other program names it (or names nothing).
class VHDetailView final : public VHViewController
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHDetailView)

public:
    // The services it uses.
    struct Services
    {
        VHDatabase &store;
        Defaults &defaults;           // the password generator's settings
        VHPreviewCache &previewCache; // a web login's site icon
    };
    VHDetailView(const Services &services, VHBrowseState &state, QObject *parent = nullptr);
    ~VHDetailView() override;

    // The sub-view an item type gets.
    enum class SubView { None, Rows, Note, Files };
    static SubView subViewForType(qint64 type);

    // The item shown or edited: the pane's copy once loaded, else the selection.
    VHItemPtr item() const;
    SubView subView() const { return m_subView; }
    VHDetailPresenter *presenter() const { return m_presenter; }
    VHItemDetailView *itemDetailView() const { return m_itemDetailView; }
    VHNoteView *noteView() const { return m_noteView; }
    // The attachment view of the album or folder of files shown, else null.
    VHFileView *fileView() const { return m_fileView; }
    QLabel *placeholder() const { return m_placeholder; }
    // The open unsaved-changes question, if any.
    QMessageBox *question() const;

    // The window is about to close (a quit, a logout). Unsaved changes are
    // asked about as when another row is selected, and `done` hears whether
    // the window may close: true once they were saved or thrown away (at once
    // when there are none), false when the edit goes on (Cancel, Escape,
    // closing the question, another question still open, or a save that
    // failed, which the pane explains). `answer`, when given, is taken without
    // asking (a logout that may not ask); Save while locked keeps the edit.
    void settleBeforeClosing(std::function<void(bool close)> done, std::optional<VHAlertRole> answer = {});
    // The program is being ended (a terminate signal) and nobody can answer: an
    // open question about the edit is answered as its save button would be
    // (Save; Save and Restore or Save Again for an item another program trashed
    // or deleted meanwhile), so that what was typed is written. False when no
    // such question is open.
    bool answerQuestionWithSave();

    // Selection change from the item list. `item` null shows the placeholder.
    void changeItem(const VHItemPtr &item, bool edit = false, bool newItem = false, bool animate = true);
    // How many items the list selects: two or more show "Multiple [selection]".
    void setSelectionCount(qsizetype count);
    // Opens the item shown in edit mode when the state marks it so (a
    // "kelvaedit" address), else refreshes the shown item from the store:
    // never while editing it, nor the new item before it is stored (the
    // presenter refuses), so that a write announced meanwhile, this program's
    // or the other's, never takes what is typed from under the user.
    void update() override;
    void close() override;
    void edit();
    void save();
    void cancel();
    void updatePlaceholderText();
    // Passwords and concealed values draw as dots in view mode unless revealed.
    void setConcealPasswords(bool on);
    // The window locks: popovers close, and the field being typed in is noted;
    // after the unlock it has the keyboard again.
    void windowWillLock();
    void windowDidUnlock();
    // Answers whether the window is locked, for an attachment view made now
    // (its pictures stay hidden behind the lock screen). Unset: unlocked.
    void setLockCheck(std::function<bool()> locked) { m_lockCheck = std::move(locked); }

Q_SIGNALS:
    // A save or cancel ended the edit while the keyboard was in this pane: the
    // item list takes it.
    void focusHandedBack();
    // The unsaved-changes question was cancelled: the list selects the edited
    // item of `uuid` again.
    void reselectRequested(const QString &uuid);
    // A row's copy button and a web address: the window's clipboard and browser do it.
    void copyRequested(const QString &text);
    void openUrlRequested(const QUrl &url);

private:
    void switchTo(const VHItemPtr &item);
    // An item waits in the state to be made: the unsaved changes are asked
    // about first, as when another row is selected.
    void newItemWaiting();
    void ask();
    void answer(VHAlertRole role);
    void answerClosing(VHAlertRole role);
    bool isLocked() const { return m_lockCheck && m_lockCheck(); }
    void updateView();
    void saveFinished(bool ok);
    void askToRestore(VHDetailPresenter::Gone gone);
    // This pane wrote `uuid`: the others hear it through the state.
    void announceWrite(const QString &uuid);
    void storeWritten(const QStringList &uuids);
    // Puts the edit in progress into the state: the item shown, its edit mode,
    // whether a write of it runs, its unsaved changes. The other panes and the
    // window read them there, and follow the state's editChanged.
    void publishEdit();
    // A password field of the item pane asked for the generator.
    void openGenerator(const QString &rowKey, QLineEdit *field);

    Services m_services;
    VHBrowseState &m_state;
    std::function<bool()> m_lockCheck;
    VHDetailPresenter *m_presenter;
    QStackedLayout *m_stack = nullptr;
    QLabel *m_placeholder = nullptr;
    VHItemDetailView *m_itemDetailView = nullptr;
    VHNoteView *m_noteView = nullptr;
    VHFileView *m_fileView = nullptr;
    // Attachment work; it outlives the attachment views, whose transfers go on
    // when another item is selected.
    QThreadPool m_filePool;
    QPointer<QMessageBox> m_question;
    QPointer<QMessageBox> m_restoreQuestion; // an edited item went meanwhile: saved only on the user's word
    bool m_askingToRestore = false;
    bool m_asking = false; // the unsaved-changes question waits for its answer
    VHItemPtr m_represented; // the list's selection
    VHItemPtr m_shown; // the item asked of the presenter
    SubView m_subView = SubView::None;
    qsizetype m_selectionCount = 0;
    bool m_switchAfterSave = false;
    bool m_askingForNewItem = false; // the open question decides about the waiting new item
    bool m_newItemAfterSave = false; // the waiting new item comes once the save succeeded
    // The open question decides whether the window closes; then the save it asked for does.
    std::function<void(bool)> m_closing;
    std::function<void(bool)> m_closeAfterSave;
    bool m_switching = false;
    QString m_generatorRowKey; // the row of the generator opened last
};
