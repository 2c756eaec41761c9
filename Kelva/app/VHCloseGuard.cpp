#include "VHCloseGuard.h"

#include "VHAlert.h"
#include "VHBrowseState.h"
#include "VHDetailView.h"
#include "VHPreferencesJobs.h"
#include "VHPreferencesWindow.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(vhWindowLog)

VHCloseGuard::VHCloseGuard(QWidget &window, VHBrowseState &state, VHDetailView &detail, std::function<bool()> locked,
    QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_state(state)
    , m_detail(detail)
    , m_locked(std::move(locked))
{
}

bool VHCloseGuard::workRunning() const
{
    const VHPreferencesWindow *preferences = VHPreferencesWindow::current();
    return m_state.busy() || (preferences && preferences->jobs()->running() > 0)
        || (m_workCheck && m_workCheck());
}

bool VHCloseGuard::mayClose()
{
    if (m_closeSettled)
        return true;
    if (!workRunning() && !m_state.unsavedChanges())
        return true;
    // Pressed again while a question or the work is waited for: nothing more.
    if (m_closing)
        return false;
    m_closing = true;
    settleBeforeClosing([this](bool close) {
        m_closing = false;
        if (!close)
            return;
        m_closeSettled = true;
        m_window.close();
        m_closeSettled = false;
    });
    return false;
}

void VHCloseGuard::settleBeforeClosing(std::function<void(bool)> done, std::function<bool()> mayAsk)
{
    if (workRunning()) {
        // What runs is never cut off: its progress shows until it ends, then
        // whatever it left (a failed save, an edit made meanwhile) is settled.
        waitForWork([this, done = std::move(done), mayAsk = std::move(mayAsk)] {
            settleBeforeClosing(done, mayAsk);
        });
        return;
    }
    if (!m_state.unsavedChanges()) {
        done(true);
        return;
    }
    // Behind the lock screen the question waits for the sign-in (the curtain
    // holds it back), and then Save can write the edit. A logout cannot wait
    // for that: the edit is kept and the logout refused.
    std::optional<VHAlertRole> answer;
    if (mayAsk && m_locked())
        answer = VHAlertRole::Cancel;
    else if (mayAsk && !mayAsk())
        answer = VHAlertRole::Accept;
    m_detail.settleBeforeClosing(
        [this, done, mayAsk](bool close) {
            if (!close) {
                done(false);
                return;
            }
            // Saved or thrown away: settled again once the pane is done with it.
            QTimer::singleShot(0, this, [this, done, mayAsk] { settleBeforeClosing(done, mayAsk); });
        },
        answer);
}

void VHCloseGuard::waitForWork(std::function<void()> then)
{
    const QString title = m_window.windowTitle();
    m_window.setWindowTitle(tr("Kelva (quits once the work in progress has ended)"));
    // The preferences' work shows its progress in their window.
    if (VHPreferencesWindow *preferences = VHPreferencesWindow::current();
        preferences && preferences->jobs()->running() > 0) {
        preferences->show();
        preferences->raise();
        preferences->activateWindow();
    }
    auto *poll = new QTimer(this);
    poll->setInterval(50);
    connect(poll, &QTimer::timeout, this, [this, poll, title, then = std::move(then)] {
        if (workRunning())
            return;
        poll->stop();
        poll->deleteLater();
        m_window.setWindowTitle(title);
        then();
    });
    poll->start();
}

bool VHCloseGuard::settleForLogout(const std::function<bool()> &mayAsk)
{
    if (!workRunning() && !m_state.unsavedChanges())
        return true;
    // The desktop waits for the answer; the questions and the work are served meanwhile.
    QEventLoop loop;
    std::optional<bool> answer;
    settleBeforeClosing(
        [&loop, &answer](bool close) {
            answer = close;
            loop.quit();
        },
        mayAsk);
    if (!answer)
        loop.exec();
    return answer.value_or(false);
}

void VHCloseGuard::settleForTermination(std::function<void(bool)> done, int timeoutMs)
{
    if (m_termination)
        return;
    m_termination = std::move(done);
    m_terminationDeadline = QDeadlineTimer(timeoutMs);
    // What the step waits for ends in many ways (a save's end, a question
    // answered, work done): it looks again a moment later until it is over.
    m_terminationPoll = new QTimer(this);
    m_terminationPoll->setSingleShot(true);
    m_terminationPoll->setInterval(50);
    connect(m_terminationPoll, &QTimer::timeout, this, &VHCloseGuard::terminationStep);
    terminationStep();
}

void VHCloseGuard::terminationStep()
{
    if (!m_termination)
        return;
    const auto finish = [this](bool settled) {
        if (m_window.isVisible()) {
            m_closeSettled = true;
            m_window.close();
            m_closeSettled = false;
        }
        // Kept set: a second call finds the settling over and changes nothing.
        std::function<void(bool)> done = std::exchange(m_termination, [](bool) {});
        done(settled);
    };
    if (m_terminationDeadline.hasExpired()) {
        qCWarning(vhWindowLog) << "ending before what runs has finished: the time ran out";
        finish(false);
        return;
    }
    // What runs (a save, long work) is never cut off, and a question about
    // the edit is answered Save: nobody is there to answer it.
    if (m_detail.answerQuestionWithSave() || workRunning()) {
        m_terminationPoll->start();
        return;
    }
    if (!m_state.unsavedChanges()) {
        finish(true);
        return;
    }
    // Behind the lock screen there is no password to save with; a save that
    // failed once fails again.
    if (m_locked() || m_terminationSaveTried) {
        qCWarning(vhWindowLog) << "ending with an edit that could not be saved";
        finish(false);
        return;
    }
    m_terminationSaveTried = true;
    m_detail.settleBeforeClosing([](bool) {}, VHAlertRole::Accept);
    m_terminationPoll->start();
}
