#pragma once

#include <QWidget>

// A thin level bar: a 2-point grey track with a bar that grows from its middle
// outwards, red up to the critical value, amber up to the warning value, green
// above. The value is clamped to 0 .. maxValue; a maximum of 0 (or less) draws
// only the track. The set-up assistant shows the master password's strength
// with it; screen readers meet it as a gauge with that value.
class VHLevelIndicatorCell final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHLevelIndicatorCell)

public:
    explicit VHLevelIndicatorCell(QWidget *parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);
    double criticalValue() const { return m_critical; }
    void setCriticalValue(double value);
    double warningValue() const { return m_warning; }
    void setWarningValue(double value);
    double maxValue() const { return m_max; }
    void setMaxValue(double value);

    // The strip drawn in `frame` and the bar in it (empty when there is none).
    static QRectF trackRect(const QRectF &frame);
    QRectF barRect(const QRectF &frame) const;
    QColor barColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_value = 0;
    double m_critical = 0;
    double m_warning = 0;
    double m_max = 1;
};
