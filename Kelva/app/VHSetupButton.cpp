/*
 * Paints a push button as bare centred text, taking colour and font afresh from the enabled and
 * pressed state at each paint, with a faint rounded outline while it has the focus.
 */
#include "VHSetupButton.h"

#include <QPainter>

VHSetupButton::VHSetupButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setPixelSize(16);
    setFont(f);
    setMinimumSize(90, 32);
}

QColor VHSetupButton::titleColor() const
{
    return isEnabled() ? QColor(Qt::white) : QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.4f);
}

QFont VHSetupButton::titleFont() const
{
    QFont f = font();
    f.setUnderline(isDown());
    return f;
}

void VHSetupButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(titleColor());
    painter.setFont(titleFont());
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        painter.setPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.25f));
        // The far edges come in by 2 so the outline stays inside the widget.
        painter.drawRoundedRect(rect().adjusted(1, 1, -2, -2), 4, 4);
    }
}
