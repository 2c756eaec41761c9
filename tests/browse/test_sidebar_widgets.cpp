// The small drawn controls beside the sidebar.
#include "VHLockButtonCell.h"

#include <QImage>

#include <gtest/gtest.h>

TEST(LockButtonCell, DrawsAGrooveAtItsLeftEdgeAndNoFrameEvenWhenPressed)
{
    VHLockButtonCell button;
    button.setText(QStringLiteral("Lock"));
    QPalette palette = button.palette();
    palette.setColor(QPalette::Window, QColor(200, 200, 200));
    palette.setColor(QPalette::Button, QColor(120, 160, 220));
    button.setPalette(palette);
    button.resize(button.sizeHint() + QSize(20, 10));

    const auto shot = [&button] { return button.grab().toImage(); };
    const QImage up = shot();
    const int middle = up.height() / 2;
    const int background = qGray(up.pixel(3, middle));
    EXPECT_EQ(background, 200);
    // Dark, then light, then the bar's own colour.
    EXPECT_LT(qGray(up.pixel(0, middle)), background);
    EXPECT_GT(qGray(up.pixel(1, middle)), background);

    // A corner far from the label shows the bar in every state: no bezel.
    button.setDown(true);
    const QImage down = shot();
    const QPoint corner(down.width() - 2, 2);
    EXPECT_EQ(down.pixel(corner), up.pixel(corner));
    EXPECT_EQ(qGray(down.pixel(corner)), 200);
}
