#pragma once

#include "VHPreferencesJobs.h"

#include <QDialog>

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

    // Puts the sheet up with `text`, runs `work` in `jobs`, keeps the sheet up at
    // least `minimumMs` in all, takes it down and then calls `done`.
    void run(VHPreferencesJobs &jobs, const QString &text, int minimumMs, VHPreferencesJobs::Work work,
             VHPreferencesJobs::Done done);

    void begin(const QString &text);
    void end();
    QString text() const;

    void reject() override; // Escape does not take it down

private:
    QLabel *m_text;
    QProgressBar *m_spinner;
};
