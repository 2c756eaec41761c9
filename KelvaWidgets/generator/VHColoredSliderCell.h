#pragma once

#include <QSlider>

// A horizontal slider drawn flat: a thin grey track, the part left of the knob
// in the strength colour of the slider's value read as a password length, and
// a round white knob. It is the generator's length slider. The keyboard works
// as on any slider; a ring marks the knob while the slider has the focus.
class VHColoredSliderCell final : public QSlider
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHColoredSliderCell)

public:
    explicit VHColoredSliderCell(QWidget *parent = nullptr);

    // The colour of the filled track for the current value.
    QColor trackColor() const;
    // The knob's rectangle and the filled part of the track, in the slider's coordinates.
    QRect knobRect() const;
    QRectF filledTrackRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
