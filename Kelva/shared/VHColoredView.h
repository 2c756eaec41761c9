#pragma once

#include <QColor>
#include <QWidget>

// A view filled with one colour over its whole area; red while no colour is set,
// so a forgotten colour shows at once.
class VHColoredView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHColoredView)

public:
    explicit VHColoredView(QWidget *parent = nullptr)
        : QWidget(parent)
    {
    }

    QColor color() const { return m_color; }
    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};
