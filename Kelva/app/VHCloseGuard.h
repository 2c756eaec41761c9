#pragma once

#include <QDeadlineTimer>
#include <QObject>

#include <functional>

class QTimer;
class QWidget;
class VHBrowseState;
class VHDetailView;

// What stands between the main window and its closing: a quit, the window's
// close button, a logout or a terminate signal. The window keeps the wiring;
// this decides when it may close. GUI thread only.
class VHCloseGuard final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHCloseGuard)

public:
    // `window` is the one it closes once settled; `detail` holds the edit;
    // `locked` tells whether the lock screen shows.
    VHCloseGuard(QWidget &window, VHBrowseState &state, VHDetailView &detail, std::function<bool()> locked,
        QObject *parent = nullptr);

    // The close event's question: whether the window may close now; if not,
    // what would be lost is settled first and the window closes itself
    // afterwards.
    bool mayClose();
    // Nothing is lost on the way out. Unsaved changes in the detail pane are
    // asked about as when another row is selected (Save, Don't Save, Cancel);
    // long work (an import or export, a storage move, a backup or restore, a
    // save) is waited for, its progress showing, and the window closes once it
    // has ended. Cancel, Escape or a failed save keep the program running.
    // `done` hears whether the window may close. While locked the question
    // shows once the user has signed in. `mayAsk` (a logout) is asked once a
    // question is needed; false answers for the user: the changes are saved.
    // A logout behind the lock screen keeps them and answers false.
    void settleBeforeClosing(std::function<void(bool close)> done, std::function<bool()> mayAsk = {});
    // The desktop asks before a logout: the same, waited for. False: the
    // logout should be cancelled.
    bool settleForLogout(const std::function<bool()> &mayAsk);
    // The program is being ended by a signal: a logout that can neither ask nor
    // be refused. Unsaved changes are saved without a question (a question
    // already open about them is answered Save), and what runs (a save, long
    // work) is waited for, at most `timeoutMs`; then the window closes as on
    // quit. `done` hears whether everything was settled: false when the edit
    // could not be saved (behind the lock screen, a failed save) or the time ran
    // out. A second call while one runs changes nothing.
    void settleForTermination(std::function<void(bool settled)> done, int timeoutMs);
    // Whether long work runs that closing must wait for.
    bool workRunning() const;
    // The program's own long work (the delegate's import and export).
    void setWorkCheck(std::function<bool()> running) { m_workCheck = std::move(running); }

private:
    void waitForWork(std::function<void()> then);
    // One look at what settleForTermination still waits for.
    void terminationStep();

    QWidget &m_window;
    VHBrowseState &m_state;
    VHDetailView &m_detail;
    std::function<bool()> m_locked;
    std::function<bool()> m_workCheck;
    bool m_closing = false; // a close waits for its question or for work
    bool m_closeSettled = false; // the close that follows may go ahead
    // settleForTermination: whom to tell (a no-op once told), until when it
    // waits, and whether it saved the edit already.
    std::function<void(bool)> m_termination;
    QDeadlineTimer m_terminationDeadline;
    QTimer *m_terminationPoll = nullptr;
    bool m_terminationSaveTried = false;
};
