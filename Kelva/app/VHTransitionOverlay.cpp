#include "VHTransitionOverlay.h"

#include <QEasingCurve>
#include <QPainter>

VHTransitionOverlay::VHTransitionOverlay(QWidget *over, QList<Layer> layers, int durationMs)
    : QWidget(over)
    , m_layers(std::move(layers))
{
    setObjectName(QStringLiteral("helperView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(over->rect());
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(qMax(1, durationMs));
    connect(&m_animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        auto done = std::move(m_done);
        m_done = nullptr;
        hide();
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
    deleteLater();
}

QPixmap VHTransitionOverlay::imageLayer(QWidget *widget)
{
    return widget->grab();
}

void VHTransitionOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double t = m_animation.currentValue().toDouble();
    static const QEasingCurve easeOut(QEasingCurve::OutCubic);
    static const QEasingCurve easeIn(QEasingCurve::InCubic);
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
