/*
 * Plays lock, unlock and assistant-leaving animations by handing still images to an overlay laid
 * over the content. Both play methods first cancel a running overlay, then build layers, start the
 * new overlay and emit finished() from its callback. m_overlay marks the running transition and is
 * what cancel() acts on.
 */
#include "VHLockTransition.h"

#include "VHTiming.h"
#include "VHTransitionOverlay.h"
#include "VHTransitionSnapshots.h"

#include <QWidget>

namespace {

constexpr double AnimationSeconds = 0.3;
constexpr double ZoomedScale = 1.15;

} // namespace

VHLockTransition::VHLockTransition(QWidget &content, QObject *parent)
    : QObject(parent)
    , m_content(content)
    , m_snapshots(new VHTransitionSnapshots(&content))
{
}

void VHLockTransition::play(QWidget *from, QWidget *to, bool locking)
{
    // One transition at a time: a new one ends the running one first, so no
    // overlay is left behind.
    cancel();
    if (!m_content.window()->isVisible()) {
        // Emitted before play() returns, so a receiver must be connected before the call.
        Q_EMIT finished(locking);
        return;
    }
    VHTransitionOverlay::Layer content;
    VHTransitionOverlay::Layer lock;
    content.image = m_snapshots->take(locking ? from : to);
    lock.image = m_snapshots->take(locking ? to : from);
    // Locking takes the panes to 1.15 while the lock image starts at 1.15 and transparent;
    // unlocking mirrors this, the lock image growing to 1.15 as it fades to 0.
    if (locking) {
        content.toScale = ZoomedScale;
        lock.fromScale = ZoomedScale;
        lock.fromOpacity = 0.0;
    } else {
        content.fromScale = ZoomedScale;
        lock.toScale = ZoomedScale;
        lock.toOpacity = 0.0;
    }
    auto *overlay = new VHTransitionOverlay(&m_content, {content, lock}, VHTiming::ms(AnimationSeconds));
    m_overlay = overlay;
    overlay->start([this, locking] {
        // Cleared before the signal, so a slot sees isRunning() false and can start another
        // transition.
        m_overlay = nullptr;
        Q_EMIT finished(locking);
    });
}

void VHLockTransition::playLeaving(QWidget *assistant)
{
    cancel();
    VHTransitionOverlay::Layer leaving;
    leaving.image = VHTransitionOverlay::imageLayer(assistant);
    leaving.toScale = ZoomedScale;
    leaving.toOpacity = 0.0;
    auto *overlay = new VHTransitionOverlay(&m_content, {leaving}, VHTiming::ms(AnimationSeconds));
    m_overlay = overlay;
    overlay->start([this] {
        m_overlay = nullptr;
        Q_EMIT finished(false);
    });
}

bool VHLockTransition::cancel()
{
    if (!m_overlay)
        return false;
    m_overlay->cancel();
    m_overlay = nullptr;
    return true;
}
