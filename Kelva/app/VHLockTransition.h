#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class VHTransitionOverlay;
class VHTransitionSnapshots;

// The transition the main window plays when it locks and unlocks, and when the
// set-up assistant leaves: snapshots of both sides, zoomed and faded over the
// window's content, one transition at a time. When to lock is the lock
// controller's; what follows the transition is the window's (finished()). GUI
// thread only.
class VHLockTransition final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHLockTransition)

public:
    // Plays over `content`, the window's widget that holds the panes, the lock
    // screen and the assistant.
    explicit VHLockTransition(QWidget &content, QObject *parent = nullptr);

    // From `from` to `to`: locking zooms the panes away behind the lock screen
    // coming in; unlocking the other way round. A transition that runs is ended
    // first, without finished(). A hidden window plays none: finished() comes at once.
    void play(QWidget *from, QWidget *to, bool locking);
    // The set-up assistant zooms and fades away; finished(false) follows.
    void playLeaving(QWidget *assistant);
    bool isRunning() const { return !m_overlay.isNull(); }
    // Ends the running transition now, without finished(); whether one ran.
    bool cancel();

Q_SIGNALS:
    void finished(bool locking);

private:
    QWidget &m_content;
    VHTransitionSnapshots *m_snapshots;
    QPointer<VHTransitionOverlay> m_overlay;
};
