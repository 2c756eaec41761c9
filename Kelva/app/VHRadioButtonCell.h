#pragma once

#include <QRadioButton>

// A radio button for dark backgrounds, the set-up assistant's choices: a white
// ring, a white dot when on and the title in white beside it; a light frame
// around both shows the keyboard's focus. The whole control takes the click,
// title included.
class VHRadioButtonCell final : public QRadioButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHRadioButtonCell)

public:
    explicit VHRadioButtonCell(const QString &title, QWidget *parent = nullptr);

    // In a control of `frame`: the ring (inset 3.5, as wide as high), the dot
    // (the ring inset by a quarter of its height) and the title's rectangle.
    static QRectF ringRect(const QRectF &frame);
    static QRectF dotRect(const QRectF &frame);
    static QRectF titleRect(const QRectF &frame);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
};
