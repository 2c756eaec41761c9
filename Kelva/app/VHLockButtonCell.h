#pragma once

#include <QToolButton>

// The title bar's Lock button: its icon and text without a button frame, set
// off from the bar by a pair of thin vertical lines at its left edge (a dark one
// and a light one, like a groove), the icon one pixel higher than a plain tool
// button puts it. It keeps the focus frame, so the keyboard shows where it is.
class VHLockButtonCell final : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHLockButtonCell)

public:
    explicit VHLockButtonCell(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
