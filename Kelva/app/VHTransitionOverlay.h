#pragma once

#include <QPixmap>
#include <QPointF>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

// A short-lived view laid over a window's content for one animation. It shows
// snapshots (never the live views) that zoom, fade or slide, and removes itself
// when the animation ends or when it is stopped; finish() ends it at once.
class VHTransitionOverlay final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHTransitionOverlay)

public:
    struct Layer
    {
        QPixmap image;
        double fromScale = 1.0, toScale = 1.0;
        double fromOpacity = 1.0, toOpacity = 1.0;
        QPointF fromOffset, toOffset; // in pixels, from the centred position
        bool easeIn = false;          // else ease-out
    };

    // Layers are drawn in order: the last on top.
    VHTransitionOverlay(QWidget *over, QList<Layer> layers, int durationMs);
    ~VHTransitionOverlay() override;

    // `done` runs once, when the animation has run its course (not when it is cut short).
    void start(std::function<void()> done);
    // Ends the animation now: the overlay goes away and `done` does not run.
    void cancel();

    // A snapshot of what `widget` shows, at its current size.
    static QPixmap imageLayer(QWidget *widget);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Layer> m_layers;
    QVariantAnimation m_animation;
    std::function<void()> m_done;
};
