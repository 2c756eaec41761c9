/*
 * Builds the three password fields and takes a change from the button to the store and back.
 * changePassword() checks the input, copies it and hands a job to the pool; the job's answer
 * either closes the sheet or shows an alert. m_changing, touched only outside the job, marks the
 * time between: while it is set the change button is disabled and the sheet refuses to close.
 */
#include "VHPasswordSheet.h"

#include "VHAccessibilityEvents.h"
#include "VHAlert.h"
#include "VHDatabase.h"
#include "VHHelperProxy.h"
#include "VHPreferencesJobs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

VHPasswordSheet::VHPasswordSheet(const VHPreferencesServices &services, VHPreferencesJobs &jobs, QWidget *window)
    : QDialog(window)
    , m_services(services)
    , m_jobs(jobs)
    , m_current(new QLineEdit(this))
    , m_new(new QLineEdit(this))
    , m_confirm(new QLineEdit(this))
    , m_changeButton(new QPushButton(tr("Change Password"), this))
    , m_cancelButton(new QPushButton(tr("Cancel"), this))
{
    VHAccessibilityEvents::install();
    setObjectName(QStringLiteral("changePasswordPanel"));
    setWindowTitle(tr("Change Master Password"));
    setAccessibleName(tr("Change Master Password"));
    setWindowModality(Qt::WindowModal);

    const struct
    {
        QLineEdit *field;
        const char *name;
        QString label;
    } fields[] = {
        {m_current, "currentPasswordField", tr("&Current password:")},
        {m_new, "newPasswordField", tr("&New password:")},
        {m_confirm, "confirmNewPasswordField", tr("&Verify:")},
    };
    auto *form = new QFormLayout;
    for (const auto &f : fields) {
        f.field->setObjectName(QString::fromLatin1(f.name));
        f.field->setEchoMode(QLineEdit::Password);
        QString spoken = f.label;
        // The name for screen readers loses the mnemonic mark and the colon: "&Current password:"
        // becomes "Current password". The label itself keeps both.
        f.field->setAccessibleName(spoken.remove(u'&').remove(u':'));
        f.field->setMinimumWidth(240);
        connect(f.field, &QLineEdit::textChanged, this, &VHPasswordSheet::controlTextDidChange);
        auto *label = new QLabel(f.label, this);
        label->setBuddy(f.field);
        form->addRow(label, f.field);
    }

    m_changeButton->setObjectName(QStringLiteral("changePasswordButton"));
    m_changeButton->setAccessibleName(tr("Change Password"));
    m_changeButton->setDefault(true);
    m_cancelButton->setObjectName(QStringLiteral("cancelChangePasswordButton"));
    m_cancelButton->setAccessibleName(tr("Cancel"));
    auto *buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("changePasswordButtons"));
    buttons->addButton(m_cancelButton, QDialogButtonBox::RejectRole);
    buttons->addButton(m_changeButton, QDialogButtonBox::AcceptRole);
    connect(m_changeButton, &QPushButton::clicked, this, &VHPasswordSheet::changePassword);
    connect(m_cancelButton, &QPushButton::clicked, this, &VHPasswordSheet::cancelChangePassword);

    auto *title = new QLabel(tr("Change the master password of your database."), this);
    title->setObjectName(QStringLiteral("changePasswordTitle"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(form);
    layout->addWidget(buttons);
    controlTextDidChange();
}

// The comparison is exact: current "a" with "b" and "b" passes, with "b" and "B" it does not. Two
// empty new passwords are equal, so emptiness is tested separately.
bool VHPasswordSheet::canChange(const QString &current, const QString &newPassword, const QString &confirm)
{
    return !current.isEmpty() && !newPassword.isEmpty() && newPassword == confirm;
}

void VHPasswordSheet::controlTextDidChange()
{
    m_changeButton->setEnabled(!m_changing && canChange(m_current->text(), m_new->text(), m_confirm->text()));
}

void VHPasswordSheet::clearFields()
{
    for (QLineEdit *field : {m_current, m_new, m_confirm})
        field->clear();
}

void VHPasswordSheet::changeMasterPassword()
{
    if (m_jobs.refuseWhileLocked())
        return;
    clearFields();
    open();
    m_current->setFocus(Qt::OtherFocusReason);
}

void VHPasswordSheet::changePassword()
{
    // The lock test stands last because it beeps: a call during a change or on a closed sheet
    // stays silent.
    if (m_changing || !isVisible() || m_jobs.refuseWhileLocked())
        return;
    // This comes before canChange(), which would turn a mismatch away without a message. The
    // button is disabled for such input, but a direct call can still get here.
    if (m_new->text() != m_confirm->text()) {
        VHAlert::show(this, {tr("New Password and Verify don't match."), {}, {}});
        return;
    }
    if (!canChange(m_current->text(), m_new->text(), m_confirm->text()))
        return;
    // Set before the button is updated, since controlTextDidChange() reads it.
    m_changing = true;
    controlTextDidChange();
    VHDatabase &store = m_services.store;
    VHHelperProxy &helper = m_services.helper;
    // The texts are copied here because widgets may be read only on the GUI thread; the job works
    // on its own copies.
    const QString current = m_current->text();
    const QString replacement = m_new->text();
    m_jobs.run(
        [&store, &helper, current, replacement] {
            VHJobResult result;
            result.ok = store.changePassword(current, replacement, &result.error);
            // The helper holds the master password too, and the old one no longer
            // opens the database: it gets the new one at once, before it reads
            // the changed config, so that it goes on without locking.
            if (result.ok)
                helper.login(replacement);
            return result;
        },
        [this](const VHJobResult &result) {
            // Cleared first: cancelChangePassword() and done() return at once while it is set, so
            // a successful change would leave the sheet open.
            m_changing = false;
            controlTextDidChange();
            if (result.ok) {
                // Success closes by the cancel path too, which empties the fields. The dialog's
                // result code is therefore Rejected even then; passwordChanged() is what tells
                // success.
                cancelChangePassword();
                Q_EMIT passwordChanged();
                return;
            }
            // The code is compared together with its domain, as another domain may use the same
            // number for a different error. A wrong password gets no further detail, while other
            // failures show the error's description.
            const bool wrong = result.error.domain == VHDatabase::errorDomain()
                               && result.error.code == VHDatabase::WrongPassword;
            const QString message = wrong ? tr("Wrong Password.") : tr("The master password could not be changed.");
            VHAlert::show(this, {message, wrong ? QString() : result.error.description, {}});
            Q_EMIT changeFailed(message);
        });
}

void VHPasswordSheet::cancelChangePassword()
{
    if (m_changing)
        return;
    done(QDialog::Rejected);
}

void VHPasswordSheet::done(int result)
{
    // Escape and the window's close button end here too: the passwords never
    // stay in the fields of a closed sheet.
    if (m_changing)
        return;
    // Cleared before the base class closes the dialog, so code that reacts to the closing finds
    // empty fields.
    clearFields();
    QDialog::done(result);
}
