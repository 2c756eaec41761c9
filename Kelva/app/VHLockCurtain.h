#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// While the main window is locked, it is the only window of the program on the
// screen: nothing may cover the lock screen, take its keyboard, or act on a
// store without its password.
//
// At the lock every other window goes. A question is answered Cancel and a
// chooser or a sheet that waits on the user is cancelled, as Escape does it;
// what will not go that way (a window that shows running work, a sheet whose
// work is still running, a message, the preferences) is hidden, and so is every
// window that opens while locked. At the unlock what was hidden comes back, as
// it was, unless it was closed or its work ended meanwhile. GUI thread only.
class VHLockCurtain final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHLockCurtain)

public:
    explicit VHLockCurtain(QWidget *mainWindow, QObject *parent = nullptr);
    ~VHLockCurtain() override;

    bool isDown() const { return m_down; }
    // The lock screen shows: every other window goes.
    void lower();
    // Unlocked: what was hidden comes back. `activate`: the password was typed
    // into the main window, which becomes the active window again with what was
    // hidden above it. Otherwise the unlock came from elsewhere (the helper's
    // window, where the user goes on working): nothing takes the keyboard.
    void raise(bool activate = true);
    // The set-up assistant replaced the lock screen: nothing comes back.
    void forget();
    // The windows hidden now, to come back at the unlock.
    QList<QWidget *> hidden() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isOurs(const QWidget *widget) const;
    void put(QWidget *window);
    void hide(QWidget *window);
    void release(QWidget *window);

    QPointer<QWidget> m_mainWindow;
    QList<QPointer<QWidget>> m_hidden;
    bool m_down = false;
};
