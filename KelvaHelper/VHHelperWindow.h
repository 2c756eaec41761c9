#pragma once

#include "VHFocusReturn.h"
#include "VHInteraction.h"
#include "VHInteractionViews.h"

#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class Defaults;
class QStackedLayout;
class VHChooserPresenter;
class VHChooserView;
class VHDatabase;
class VHHelperErrorView;
class VHHelperLock;
class VHHelperLockView;
class VHLoginSource;
class VHPreviewCache;
class VHSavePasswordView;
class VHUpdatePasswordView;
class VHUrlOpener;

// The helper's one window that talks to the user: a frameless tool window that
// stays on top and opens at the pointer. It shows what an interaction asks for
// (the login chooser, the save or update panel, or a version mismatch), behind
// the lock screen while the helper is not unlocked, and ends the interaction
// when it closes.
//
// It is a top-level tool window, not a popup: assistive technology sees it. It
// takes the keyboard while it is shown and hands it back when it hides. Every
// way of closing it answers the waiting request: choosing, a panel's answers,
// Escape, a click elsewhere, the window manager's close; a request that gave up
// (its browser went away, or the safety time-out) closes it from outside.
//
// Interactions arrive on request threads (open, close); everything else runs on
// the GUI thread. Store work (the list, the save-or-update decision, the query,
// saves) runs on the window's own worker thread and reports back.
class VHHelperWindow final : public QWidget, public VHInteractionViews
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHHelperWindow)

public:
    struct Services
    {
        const VHLoginSource &source;
        VHHelperLock &lock;
        VHDatabase &store;
        Defaults &defaults;
        VHUrlOpener &urlOpener;
        VHPreviewCache *icons = nullptr; // null: no site icons
    };

    // What the pages are, for tests and for updateView.
    enum class Page { None, Lock, Chooser, Save, Update, Error };

    static constexpr int WindowWidth = 360;
    static constexpr int ChooserHeight = 420;
    // How long the window stays to say what an answer did, while a screen reader listens.
    static constexpr int ConfirmationMs = 1500;

    explicit VHHelperWindow(const Services &services, QWidget *parent = nullptr);
    ~VHHelperWindow() override;

    // Moves a submitted login to its save or update offer (false: nothing to
    // offer); the hand-off's decision, asked again after an unlock.
    void setSubmissionDecider(std::function<bool(VHInteraction &)> decider);

    // VHInteractionViews, from request threads.
    void open(const std::shared_ptr<VHInteraction> &interaction) override;
    void close(const std::shared_ptr<VHInteraction> &interaction) override;
    using QWidget::close; // the window manager's close, and the user's

    // GUI thread.
    Page page() const { return m_page; }
    std::shared_ptr<VHInteraction> currentInteraction() const { return m_current; }
    // Shows the page the interaction's mode, the lock state and the store's state call for.
    void updateView();
    // Ends the interaction without a result and hides.
    void cancel();

    VHHelperLockView *lockView() const { return m_lockView; }
    VHChooserView *chooserView() const { return m_chooserView; }
    VHSavePasswordView *savePasswordView() const { return m_savePasswordView; }
    VHUpdatePasswordView *updatePasswordView() const { return m_updatePasswordView; }
    VHHelperErrorView *errorView() const { return m_errorView; }
    VHChooserPresenter *chooser() const { return m_chooser.get(); }
    // The window that had the keyboard before this one showed (X11 only).
    const VHFocusReturn &focusReturn() const { return m_focusReturn; }

    // The address in the version-mismatch texts.
    static QString downloadAddress();

Q_SIGNALS:
    // The store work of the current page is done (a save answered, a decision
    // taken, a list built): tests wait for it.
    void workFinished();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void begin(const std::shared_ptr<VHInteraction> &interaction);
    void finishWithItem(const VHItemPtr &item);
    void hideWindow();
    void showPage(Page page, QWidget *view);
    void showError(const QString &title, const QString &text);
    void showAtPointer();
    void decideSubmission();
    void runQuery();
    void loadFolders();
    void save();
    void update();
    void neverSave(const QString &url);
    // `confirmation`: what a successful answer did, said as the window goes; empty: nothing to say.
    void answerWork(const std::shared_ptr<VHInteraction> &interaction, bool ok, const QString &failure,
        const QString &confirmation = {});
    void announce(const QString &text);
    void showAnnouncement(const QString &text);
    void hideAfterConfirming(const QString &text);
    void login(const QString &password);
    void wrongPassword();
    void lockStateChanged();
    void clickedElsewhere();
    // Runs `work` on the worker thread, then `done` on the GUI thread if the
    // interaction it was started for is still the current one.
    void runForCurrent(std::function<void()> work, std::function<void()> done);

    Services m_services;
    std::function<bool(VHInteraction &)> m_decider;
    QThreadPool m_worker;
    std::shared_ptr<VHInteraction> m_current;
    Page m_page = Page::None;
    bool m_deciding = false;
    bool m_wasActive = false;
    bool m_showWhenListed = false; // the chooser's first showing waits for its rows
    VHFocusReturn m_focusReturn;

    std::unique_ptr<VHChooserPresenter> m_chooser;
    QWidget *m_placeholderView;
    QStackedLayout *m_pages;
    VHHelperLockView *m_lockView;
    VHChooserView *m_chooserView;
    VHSavePasswordView *m_savePasswordView;
    VHUpdatePasswordView *m_updatePasswordView;
    VHHelperErrorView *m_errorView;
    QWidget *m_emptyView;
    QString m_pendingAnnouncement; // said once the window is active
    QTimer m_lingerTimer;
};
