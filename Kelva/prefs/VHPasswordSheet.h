#pragma once

#include "VHPreferencesServices.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class VHPreferencesJobs;

// The sheet that changes the master password of the open database: the current
// password, the new one and the new one again. The store checks the current one
// and rewraps the key off the GUI thread; on success the helper is given the new
// password. A wrong password or a failed write is reported and the sheet stays
// open with the old password in force. The fields are emptied whenever the
// sheet closes.
class VHPasswordSheet final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHPasswordSheet)

public:
    VHPasswordSheet(const VHPreferencesServices &services, VHPreferencesJobs &jobs, QWidget *window);

    // Whether the change button may be pressed for these field contents.
    static bool canChange(const QString &current, const QString &newPassword, const QString &confirm);

    // Empties the fields and opens the sheet with the focus in the first one.
    void changeMasterPassword();
    // The change button.
    void changePassword();
    void cancelChangePassword();

    QLineEdit *currentPasswordField() const { return m_current; }
    QLineEdit *newPasswordField() const { return m_new; }
    QLineEdit *confirmNewPasswordField() const { return m_confirm; }
    QPushButton *changePasswordButton() const { return m_changeButton; }

    void done(int result) override;

Q_SIGNALS:
    // The store took the new password (the sheet has closed).
    void passwordChanged();
    // The change was refused or failed; the sheet stays open.
    void changeFailed(const QString &message);

private:
    void controlTextDidChange();
    void clearFields();

    const VHPreferencesServices &m_services;
    VHPreferencesJobs &m_jobs;
    QLineEdit *m_current;
    QLineEdit *m_new;
    QLineEdit *m_confirm;
    QPushButton *m_changeButton;
    QPushButton *m_cancelButton;
    bool m_changing = false;
};
