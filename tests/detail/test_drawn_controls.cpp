// The flat controls: level bars (thresholds, centring, clamping, a zero
// maximum), the check box and radio button geometry, the pop-up title measured
// with the font that is really drawn, and the length slider.
#include "VHCheckboxCell.h"
#include "VHColoredSliderCell.h"
#include "VHLevelIndicatorCell.h"
#include "VHPopUpButtonCell.h"
#include "VHRadioButtonCell.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QSlider>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QColor kRed = QColor::fromRgbF(0.80859375f, 0.1640625f, 0.078125f);
const QColor kAmber = QColor::fromRgbF(0.9609375f, 0.59765625f, 0.06640625f);
const QColor kGreen = QColor::fromRgbF(0.4921875f, 0.82421875f, 0.15625f);

TEST(LevelIndicator, BarTable)
{
    struct Case
    {
        const char *name;
        double value, max;
        QColor color;
        QRectF bar; // in a frame of (10, 5, 100, 20)
    };
    const Case cases[] = {
        { "at the critical value", 2, 10, kRed, QRectF(50, 5, 20, 2) },
        { "just above it", 2.5, 10, kAmber, QRectF(47.5, 5, 25, 2) },
        { "at the warning value", 6, 10, kAmber, QRectF(30, 5, 60, 2) },
        { "half the maximum: the middle half", 8, 16, kGreen, QRectF(35, 5, 50, 2) },
        { "above the maximum: the whole track", 40, 10, kGreen, QRectF(10, 5, 100, 2) },
        { "zero: only the track", 0, 10, kRed, QRectF() },
        { "negative: only the track", -3, 10, kRed, QRectF() },
        { "a zero maximum: only the track", 5, 0, kAmber, QRectF() },
        { "a negative maximum: only the track", 5, -1, kAmber, QRectF() },
    };
    for (const Case &c : cases) {
        VHLevelIndicatorCell level;
        level.setCriticalValue(2);
        level.setWarningValue(6);
        level.setMaxValue(c.max);
        level.setValue(c.value);
        EXPECT_EQ(level.barColor(), c.color) << c.name;
        EXPECT_EQ(level.barRect(QRectF(10, 5, 100, 20)), c.bar) << c.name;
    }
    EXPECT_EQ(VHLevelIndicatorCell::trackRect(QRectF(10, 5, 100, 20)), QRectF(10, 5, 100, 2));

    // Drawing a zero maximum or a value that is not a number draws the track and nothing else.
    VHLevelIndicatorCell level;
    level.resize(100, 4);
    level.setMaxValue(0);
    level.setValue(std::nan(""));
    const QImage shot = level.grab().toImage();
    EXPECT_EQ(shot.pixel(50, 0), QColor::fromRgbF(0.9f, 0.9f, 0.9f).rgb());
}

TEST(DrawnControls, CheckBoxAndRadioButtonGeometry)
{
    const QRectF frame(0, 0, 60, 20);
    const QRectF box = VHCheckboxCell::boxRect(frame);
    EXPECT_EQ(box, QRectF(2.5, 2.5, 15, 15));
    EXPECT_EQ(VHCheckboxCell::checkMark(box),
        QPolygonF({ QPointF(5.5, 7.5), QPointF(10, 11.5), QPointF(15.5, 2.5) }));

    EXPECT_EQ(VHRadioButtonCell::ringRect(frame), QRectF(3.5, 3.5, 13, 13));
    EXPECT_EQ(VHRadioButtonCell::dotRect(frame), QRectF(6.75, 6.75, 6.5, 6.5));
    EXPECT_EQ(VHRadioButtonCell::titleRect(frame).x(), 25);

    // A pressed check box takes the grey fill only while enabled.
    const auto drawn = [&](bool checked, bool pressed, bool enabled) {
        QImage image(20, 20, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        VHCheckboxCell::draw(&painter, QRectF(0, 0, 20, 20), checked, pressed, enabled);
        return image;
    };
    const QRgb pressed = drawn(false, true, true).pixel(10, 10);
    const QRgb disabled = drawn(false, true, false).pixel(10, 10);
    EXPECT_LT(qGray(pressed), qGray(disabled));
    EXPECT_EQ(disabled, QColor(Qt::white).rgb());
    // The check mark crosses the box's middle.
    EXPECT_LT(qGray(drawn(true, false, true).pixel(10, 11)), qGray(drawn(false, false, true).pixel(10, 11)));
}

TEST(DrawnControls, PopUpTitleIsMeasuredWithTheFontActuallyDrawn)
{
    VHPopUpButtonCell popup;
    popup.addItems({ QStringLiteral("Hyphen"), QStringLiteral("A much longer separator name") });
    popup.resize(260, 30);
    const QFont font = VHPopUpButtonCell::titleFont();
    const QFontMetricsF metrics(font); // of whatever family this system resolves it to
    EXPECT_NEAR(QFontInfo(font).pointSizeF(), 14.0, 0.5);
    for (int i = 0; i < popup.count(); ++i) {
        popup.setCurrentIndex(i);
        const QRectF title = popup.titleRect(popup.size());
        EXPECT_EQ(title.x(), 3.0);
        EXPECT_NEAR(title.width(), metrics.horizontalAdvance(popup.currentText()), 1.0);
        EXPECT_DOUBLE_EQ(title.y(), (30 - title.height()) / 2.0 + 2.0);
    }
}

TEST(DrawnControls, SliderTrackTakesTheStrengthColourUpToTheKnob)
{
    VHColoredSliderCell slider;
    slider.setRange(1, 64);
    slider.resize(200, 24);
    const struct
    {
        int value;
        QColor color;
    } cases[] = { { 5, QColor(218, 63, 24) }, { 6, QColor(249, 168, 17) }, { 11, QColor(249, 168, 17) },
        { 12, QColor(141, 215, 52) } };
    for (const auto &c : cases) {
        slider.setValue(c.value);
        EXPECT_EQ(slider.trackColor(), c.color) << c.value;
        EXPECT_DOUBLE_EQ(slider.filledTrackRect().right(), slider.knobRect().x());
    }
    slider.setValue(1);
    const qreal low = slider.filledTrackRect().width();
    slider.setValue(64);
    EXPECT_GT(slider.filledTrackRect().width(), low);
}

// The coloured track is worked out but not drawn: the slider has the look of
// every other slider of the desktop, its focus and state the style's own.
TEST(DrawnControls, SliderLooksLikeAStandardSlider)
{
    VHColoredSliderCell slider;
    QSlider standard(Qt::Horizontal);
    for (QSlider *each : {static_cast<QSlider *>(&slider), &standard}) {
        each->setRange(1, 64);
        each->setValue(8); // amber, were the track drawn
        each->resize(200, 24);
    }
    EXPECT_EQ(slider.grab().toImage(), standard.grab().toImage());
}

} // namespace
