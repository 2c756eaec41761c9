#include "VHLockButtonCell.h"

#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace {

// Room for the two lines and a gap before the label.
constexpr int separatorWidth = 4;

} // namespace

VHLockButtonCell::VHLockButtonCell(QWidget *parent)
    : QToolButton(parent)
{
}

QSize VHLockButtonCell::sizeHint() const
{
    return QToolButton::sizeHint() + QSize(separatorWidth, 0);
}

void VHLockButtonCell::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // No frame in any state: only the label, beside the lines, a pixel higher.
    option.state &= ~(QStyle::State_Raised | QStyle::State_Sunken | QStyle::State_MouseOver | QStyle::State_On);
    option.rect = rect().adjusted(separatorWidth, 0, 0, 0).translated(0, -1);
    painter.drawControl(QStyle::CE_ToolButtonLabel, option);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(separatorWidth, 1, -1, -1);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }

    // One path stroked twice: dark with the first line, then light with both,
    // so the first line ends up light over dark and the second plain light.
    const qreal x = 0.0;
    const qreal y = 0.0;
    const qreal h = height();
    QPainterPath path;
    path.moveTo(x + 0.5, y + 1.0);
    path.lineTo(x + 0.5, y + h - 2.0);
    painter.strokePath(path, QPen(QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.3f), 1.0));
    path.moveTo(x + 1.5, y + 1.0);
    path.lineTo(x + 1.5, y + h - 2.0);
    painter.strokePath(path, QPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.3f), 1.0));
}
