#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPropertyAnimation;
class QPushButton;

// The helper's lock screen: "sign in to Kelva", the master-password field, the
// sign-in button and, while the store reads the database, a busy bar in the
// button's place. What the typed password does is the helper lock's business.
class VHHelperLockView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHHelperLockView)

public:
    explicit VHHelperLockView(QWidget *parent = nullptr);

    // Empties the password field, for a new showing.
    void reset();
    void focusPassword();
    void selectPassword(); // after a wrong one: the next keystroke replaces it
    void setLoading(bool loading);
    bool isLoading() const;

    QLineEdit *passwordField() const { return m_passwordField; }

    // The shake of a wrong password: the window moves 15 pixels right and left of
    // where it is, three times, in 0.4 seconds, and ends where it began. The
    // animation belongs to the window and deletes itself when done.
    static QPropertyAnimation *shake(QWidget *window);
    static constexpr int ShakeCount = 3;
    static constexpr int ShakeWidth = 30;
    static constexpr int ShakeDurationMs = 400;

Q_SIGNALS:
    // The sign-in button, or Return in the password field.
    void loginRequested(const QString &password);

private:
    void requestLogin();

    QLabel *m_loginTitle;
    QLineEdit *m_passwordField;
    QPushButton *m_loginButton;
    QProgressBar *m_progressIndicator;
};
