#pragma once

#include <QComboBox>

// A flat pop-up button: the chosen title, 3 points from the left and centred
// (then 2 points lower), in 14-point "Helvetica Neue" or the font this system
// draws in its place, 60 % black, whatever font the control was given. The
// title is measured with that actual font. With drawArrows on, a small chevron
// at the right says that it opens. It is the generator's choice of separator
// and case; the keyboard and screen readers meet it as any combo box.
class VHPopUpButtonCell final : public QComboBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHPopUpButtonCell)

public:
    explicit VHPopUpButtonCell(QWidget *parent = nullptr);

    bool drawArrows() const { return m_drawArrows; }
    void setDrawArrows(bool on);

    static QFont titleFont();
    // Where the chosen title is drawn in a control of `size`.
    QRectF titleRect(const QSize &size) const;

    // Room for the longest title in the title font, and for the chevron.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_drawArrows = false;
};
