/*
 * Stores a pixmap and paints it through an elliptical clip; the static paint routine serves the
 * widget itself and callers that bring their own painter.
 */
#include "VHRoundedImageView.h"

#include <QPainter>
#include <QPainterPath>

VHRoundedImageView::VHRoundedImageView(QWidget *parent)
    : QWidget(parent)
{
}

void VHRoundedImageView::setImage(const QPixmap &image)
{
    m_image = image;
    update();
}

void VHRoundedImageView::paintImage(QPainter &painter, const QRect &rect, const QPixmap &image)
{
    if (image.isNull() || rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(rect));
    // Intersecting keeps a clip the caller has already set, so nothing is drawn outside it.
    painter.setClipPath(ellipse, Qt::IntersectClip);
    painter.drawPixmap(rect, image);
    painter.restore();
}

void VHRoundedImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintImage(painter, rect(), m_image);
}
