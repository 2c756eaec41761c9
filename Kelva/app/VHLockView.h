#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class VHAttributedString;
class VHDynamicSecureTextField;
class VHMessageLabel;

// The lock screen: a title, the master-password field, the sign-in button, a
// busy indicator and a message line with its warning image. It offers what the
// lock controller needs to say and ask, and keeps its widgets to itself.
class VHLockView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHLockView)

public:
    explicit VHLockView(QWidget *parent = nullptr);

    QString password() const;
    void clearPassword();
    // Gives the password field the keyboard focus (through the main window, which
    // announces it); with `selectAll` the next keystroke replaces the text.
    void focusPassword(bool selectAll = false);

    // "sign in to [Kelva]", or the red "wrong [password]" that the next keystroke
    // in the password field takes away again.
    void showSignInTitle();
    void showWrongPasswordTitle();
    // The title as shown (rich text).
    QString title() const;

    // The wait before a try reaches the store, counted down in whole seconds
    // on the status line; the password field takes no typing meanwhile.
    void showWait(int seconds);
    void endWait();
    bool isWaiting() const { return m_wait.isActive(); }
    // The status line under the field: what went wrong with the last try, or
    // the wait. A screen reader hears each new one through the field, which
    // has the keyboard, as the title's colour and the shake tell a sighted user.
    QString status() const;

    // A message with the warning image under the field; signing in stays off
    // until clearError().
    void showError(const QString &message);
    // Takes the message away and allows signing in again.
    void clearError();
    QString errorMessage() const;
    bool isErrorShown() const;
    bool isSignInEnabled() const { return m_signInEnabled; }

    // While busy the button gives way to the indicator; afterwards it comes back,
    // enabled only when signing in is allowed at all.
    void setBusy(bool busy);

Q_SIGNALS:
    // The sign-in button, or Return in the password field.
    void signInRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setTitle(const VHAttributedString &title);
    void setSignInEnabled(bool enabled);
    void setStatus(const QString &status);
    void waitTick();

    QLabel *m_loginTitle;
    VHDynamicSecureTextField *m_passwordField;
    QPushButton *m_loginButton;
    QProgressBar *m_progressIndicator;
    QLabel *m_loginMessageImage;
    QLabel *m_loginMessage;
    VHMessageLabel *m_loginStatus;
    QTimer m_wait;
    int m_waitLeft = 0;
    bool m_signInEnabled = true;
    bool m_busy = false;
    bool m_openingSaid = false; // a screen reader heard that the try opens the database
};
