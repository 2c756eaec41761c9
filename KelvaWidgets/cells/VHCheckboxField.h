#pragma once

#include <QCheckBox>

// The check box of a check-box row while the item is edited: the detail
// table's flat box (VHCheckboxCell) as a real check box over its cell. It takes
// the keyboard as the other fields do, Space turns it, and assistive technology
// hears it as a check box named by its row's label, and hears each turn: a
// table cell's "checked" changing is not said by the desktop's screen reader.
// Only a click in the box turns it; the rest of the cell is the table's.
class VHCheckboxField final : public QCheckBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHCheckboxField)

public:
    explicit VHCheckboxField(QWidget *parent = nullptr);

    // Where the box stands in a cell of this size: a 20-point frame at its
    // start, on its first line (`lineHeight` high).
    static QRectF frameIn(const QRect &cell, int lineHeight);
    // The height of a cell's first line.
    static constexpr int LineHeight = 24;

protected:
    void paintEvent(QPaintEvent *event) override;
    // The arrows are the table's, as in the other fields: a button's own
    // handling took Right and Down for Tab.
    void keyPressEvent(QKeyEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    QSize sizeHint() const override;
};
