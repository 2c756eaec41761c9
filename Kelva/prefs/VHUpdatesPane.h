#pragma once

#include <QWidget>

class Defaults;
class QButtonGroup;
class QPushButton;

// The Updates pane: the update policy (check and install automatically, check
// and ask, never check) and checking now. Updates come with the distribution's
// packages; the policy is kept in the settings all the same.
class VHUpdatesPane final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHUpdatesPane)

public:
    enum Policy { InstallAutomatically = 0, AskBeforeInstalling = 1, NeverCheck = 2 };

    VHUpdatesPane(Defaults &defaults, QWidget *parent = nullptr);

    // The row the stored settings give, and the settings a row stands for (any
    // other row counts as never checking).
    static Policy policy(bool automaticChecks, bool automaticUpdates);
    static void applyPolicy(int row, Defaults &defaults);

    // Selects the row of the stored settings.
    void updateUpdateButton();
    void changeUpdatePolicy(int row);
    void checkForUpdates();

    QButtonGroup *updateButton() const { return m_group; }

private:
    Defaults &m_defaults;
    QButtonGroup *m_group;
    QPushButton *m_checkNow;
};
