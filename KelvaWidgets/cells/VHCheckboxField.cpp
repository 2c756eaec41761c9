/*
 * Puts a real QCheckBox over a table cell but paints it with VHCheckboxCell. Painting and clicking
 * both take their area from frameIn(), so the two must keep using the same line height.
 */
#include "VHCheckboxField.h"

#include "VHCheckboxCell.h"

#include <QKeyEvent>
#include <QPainter>

VHCheckboxField::VHCheckboxField(QWidget *parent)
    : QCheckBox(parent)
{
    setObjectName(QStringLiteral("checkboxField"));
    setFocusPolicy(Qt::StrongFocus);
    // The cell under it shows through: the table draws the row.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

QRectF VHCheckboxField::frameIn(const QRect &cell, int lineHeight)
{
    constexpr qreal side = 20;
    // The box is centred on the first line, not the cell: with a line height of 24 it starts 2
    // below the top, whether the cell is 24 or 60 high.
    const qreal line = std::min<qreal>(cell.height(), lineHeight);
    return QRectF(cell.left() + 2, cell.top() + (line - side) / 2.0, side, side);
}

QSize VHCheckboxField::sizeHint() const
{
    return QSize(24, LineHeight);
}

void VHCheckboxField::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // An ignored key event goes on to the parent widget, which can then move between cells.
        event->ignore();
        return;
    default:
        QCheckBox::keyPressEvent(event);
    }
}

bool VHCheckboxField::hitButton(const QPoint &pos) const
{
    return frameIn(rect(), LineHeight).contains(pos);
}

void VHCheckboxField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    VHCheckboxCell::draw(&painter, frameIn(rect(), LineHeight), isChecked(), isDown(), isEnabled());
    if (hasFocus()) {
        // The keyboard's place, as the table rings its current cell.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(0, 0, 0, 128));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 3.0, 3.0);
    }
}
