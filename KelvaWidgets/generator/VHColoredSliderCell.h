#pragma once

#include <QSlider>

// The generator's length slider. It draws as any slider of the desktop: its
// track, knob, focus and disabled look are the style's, which the user knows
// and a high-contrast theme keeps legible. The strength colour of its value
// (read as a password length) and the part of the track it would fill are
// worked out for whoever shows them; the strength beside the password shows
// the colour.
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
};
