#pragma once

#include <QCheckBox>
#include <QPolygonF>

// A flat check box: a rounded box as high as the control, a dark check mark
// when on, a light grey fill while pressed. The title is not drawn (it stays
// the control's accessible name); a ring shows the keyboard's focus.
class VHCheckboxCell final : public QCheckBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHCheckboxCell)

public:
    explicit VHCheckboxCell(const QString &title, QWidget *parent = nullptr);

    // The box in a control of `frame`: a square of the frame's height inset by 2.5.
    static QRectF boxRect(const QRectF &frame);
    // The check mark's three points; fixed offsets from the box's corner.
    static QPolygonF checkMark(const QRectF &box);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
