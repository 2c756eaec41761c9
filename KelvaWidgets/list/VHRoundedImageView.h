#pragma once

#include <QPixmap>
#include <QWidget>

// An image clipped to the ellipse that fills the view (a circle in a square view).
class VHRoundedImageView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHRoundedImageView)

public:
    explicit VHRoundedImageView(QWidget *parent = nullptr);

    const QPixmap &image() const { return m_image; }
    void setImage(const QPixmap &image);

    // Draws `image` scaled into `rect`, clipped to the ellipse of `rect`.
    static void paintImage(QPainter &painter, const QRect &rect, const QPixmap &image);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_image;
};
