#pragma once

#include "VHPreferencesJobs.h"

#include <QDialog>
#include <QElapsedTimer>

#include <functional>

class QLabel;
class QProgressBar;

// The sheet that long work of the preferences (moves, backups, restores,
// deletions) puts up: a text and a spinner, modal to the preferences window
// only. The user cannot dismiss it; the work takes it down.
class VHProgressSheet final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHProgressSheet)

public:
    explicit VHProgressSheet(QWidget *window);

    // Puts the sheet up with `text`, runs `work` in `jobs`, keeps the sheet on
    // screen at least `minimumMs` from when it was first drawn, takes it down
    // and then calls `done`.
    void run(VHPreferencesJobs &jobs, const QString &text, int minimumMs, VHPreferencesJobs::Work work,
             VHPreferencesJobs::Done done);

    void begin(const QString &text);
    void end();
    QString text() const;
    // How long the sheet has been on screen; -1 before it was drawn.
    qint64 msSinceDrawn() const;

    void reject() override; // Escape does not take it down

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void finishAfterMinimum(int minimumMs, const std::function<void()> &finish);

    QLabel *m_text;
    QProgressBar *m_spinner;
    QElapsedTimer m_opened;
    QElapsedTimer m_drawn; // since the sheet was first drawn
};
