#include "VHTransitionSnapshots.h"

#include <QEvent>
#include <QImage>
#include <QWidget>

#include <utility>

namespace {

constexpr int Kept = 2; // a transition shows the view it leaves and the one it comes to

QSize pixelSize(const QWidget *widget)
{
    return (QSizeF(widget->size()) * widget->devicePixelRatio()).toSize();
}

} // namespace

VHTransitionSnapshots::VHTransitionSnapshots(QWidget *over)
    : QObject(over)
    , m_over(over)
{
    m_pool.setMaxThreadCount(1);
    over->installEventFilter(this);
    prepare();
}

VHTransitionSnapshots::~VHTransitionSnapshots()
{
    m_pool.waitForDone();
}

bool VHTransitionSnapshots::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_over && event->type() == QEvent::Resize)
        prepare();
    return false;
}

void VHTransitionSnapshots::prepare()
{
    const QSize size = pixelSize(m_over);
    // A resize while memory is made is followed by the next one, made once
    // this is done; what fits already stays.
    if (size.isEmpty() || m_preparing)
        return;
    qsizetype fitting = 0;
    for (const QPixmap &kept : std::as_const(m_kept))
        fitting += kept.size() == size ? 1 : 0;
    if (fitting >= Kept)
        return;
    m_preparing = true;
    // The images travel in the call that hands them over, so nothing else holds
    // them when they are kept and they are never copied.
    m_pool.start([this, size, missing = Kept - fitting] {
        QList<QImage> images;
        for (qsizetype i = 0; i < missing; ++i) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::black); // touches every page here, not on the GUI thread
            images.append(std::move(image));
        }
        // The destructor waits for this thread before `this` goes.
        QMetaObject::invokeMethod(
            this, [this, images = std::move(images)]() mutable { adopt(std::exchange(images, {})); },
            Qt::QueuedConnection);
    });
}

void VHTransitionSnapshots::adopt(QList<QImage> images)
{
    m_preparing = false;
    const QSize size = pixelSize(m_over);
    // Memory of another size is given up for the size the view has now.
    m_kept.removeIf([&](const QPixmap &kept) { return kept.size() != size && kept.isDetached(); });
    for (QImage &image : images) {
        if (image.size() == size && m_kept.size() < Kept)
            m_kept.append(QPixmap::fromImage(std::move(image)));
    }
    images.clear();
    prepare();
}

QPixmap VHTransitionSnapshots::take(QWidget *widget)
{
    const qreal ratio = widget->devicePixelRatio();
    const QSize size = pixelSize(widget);
    QPixmap *into = nullptr;
    for (QPixmap &kept : m_kept) {
        if (kept.size() == size && kept.isDetached()) {
            into = &kept;
            break;
        }
    }
    QPixmap fresh;
    if (!into) {
        fresh = QPixmap(size);
        into = &fresh;
    }
    into->setDevicePixelRatio(ratio);
    QColor background = widget->palette().color(widget->backgroundRole());
    background.setAlpha(255);
    into->fill(background);
    widget->render(into, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    if (into == &fresh && m_kept.size() < Kept && size == pixelSize(m_over))
        m_kept.append(fresh);
    return *into;
}
