#include "VHTransitionOverlay.h"

#include <QEasingCurve>
#include <QPaintEvent>
#include <QPainter>

namespace {

// Qt's raster painting hands a smoothly scaled drawing of more than about a
// hundred lines to its global thread pool and waits until the pool has done
// it; on a busy machine the GUI thread waited there, frame after frame, for
// threads that were not run. Drawn in bands of fewer lines, with the same
// smoothing, each band is done on the GUI thread itself.
constexpr int BandLines = 64;

// The first layer hides what lies under the overlay in every frame: nothing
// under it needs painting meanwhile.
bool coversAll(const QList<VHTransitionOverlay::Layer> &layers)
{
    if (layers.isEmpty())
        return false;
    const VHTransitionOverlay::Layer &first = layers.first();
    return !first.image.isNull() && !first.image.hasAlphaChannel() && first.fromOpacity >= 1.0
           && first.toOpacity >= 1.0 && first.fromScale >= 1.0 && first.toScale >= 1.0 && first.fromOffset.isNull()
           && first.toOffset.isNull();
}

} // namespace

VHTransitionOverlay::VHTransitionOverlay(QWidget *over, QList<Layer> layers, int durationMs)
    : QWidget(over)
    , m_layers(std::move(layers))
{
    setObjectName(QStringLiteral("helperView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(over->rect());
    setAttribute(Qt::WA_OpaquePaintEvent, coversAll(m_layers));
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(qMax(1, durationMs));
    connect(&m_animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        auto done = std::move(m_done);
        m_done = nullptr;
        hide();
        m_layers.clear(); // the snapshots' memory is free for the next transition
        deleteLater();
        if (done)
            done();
    });
}

VHTransitionOverlay::~VHTransitionOverlay() = default;

void VHTransitionOverlay::start(std::function<void()> done)
{
    m_done = std::move(done);
    raise();
    show();
    m_animation.start();
}

void VHTransitionOverlay::cancel()
{
    m_done = nullptr;
    m_animation.stop();
    hide();
    m_layers.clear();
    deleteLater();
}

QPixmap VHTransitionOverlay::imageLayer(QWidget *widget)
{
    return widget->grab();
}

void VHTransitionOverlay::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double t = m_animation.currentValue().toDouble();
    static const QEasingCurve easeOut(QEasingCurve::OutCubic);
    static const QEasingCurve easeIn(QEasingCurve::InCubic);
    const QRect area = event->rect() & rect();
    const int band = qMax(1, int(BandLines / devicePixelRatio()));
    for (int top = area.top(); top <= area.bottom(); top += band) {
        painter.setClipRect(QRect(area.left(), top, area.width(), qMin(band, area.bottom() + 1 - top)));
        for (const Layer &layer : std::as_const(m_layers)) {
            const double k = (layer.easeIn ? easeIn : easeOut).valueForProgress(t);
            const double scale = layer.fromScale + (layer.toScale - layer.fromScale) * k;
            const double opacity = layer.fromOpacity + (layer.toOpacity - layer.fromOpacity) * k;
            const QPointF offset = layer.fromOffset + (layer.toOffset - layer.fromOffset) * k;
            const QSizeF size = QSizeF(layer.image.size()) / layer.image.devicePixelRatio();
            painter.save();
            painter.setOpacity(opacity);
            painter.translate(QPointF(width() / 2.0, height() / 2.0) + offset);
            painter.scale(scale, scale);
            painter.drawPixmap(QRectF(QPointF(-size.width() / 2.0, -size.height() / 2.0), size), layer.image,
                               QRectF(layer.image.rect()));
            painter.restore();
        }
    }
}
