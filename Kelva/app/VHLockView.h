#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class VHAttributedString;
class VHDynamicSecureTextField;

// The lock screen: a title, the master-password field, the sign-in button, a
// busy indicator and a message line with its warning image.
class VHLockView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHLockView)

public:
    explicit VHLockView(QWidget *parent = nullptr);

    VHDynamicSecureTextField *passwordField() const { return m_passwordField; }
    QPushButton *loginButton() const { return m_loginButton; }
    QLabel *loginTitle() const { return m_loginTitle; }
    QLabel *loginMessage() const { return m_loginMessage; }
    QLabel *loginMessageImage() const { return m_loginMessageImage; }
    QProgressBar *progressIndicator() const { return m_progressIndicator; }

    void setTitle(const VHAttributedString &title);
    // While busy the button gives way to the indicator; afterwards it comes back,
    // enabled only when signing in is possible at all.
    void setBusy(bool busy, bool canSignIn);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_loginTitle;
    VHDynamicSecureTextField *m_passwordField;
    QPushButton *m_loginButton;
    QProgressBar *m_progressIndicator;
    QLabel *m_loginMessageImage;
    QLabel *m_loginMessage;
};
