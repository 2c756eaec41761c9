#pragma once

#include <QAbstractButton>
#include <QColor>

// A small coloured dot, such as the strength mark beside a password. A dot
// without a colour is white. It is a mark, not a control: it takes no keyboard
// focus; whoever sets its colour also says in its accessible description what
// the colour means.
class VHDotButtonCell final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHDotButtonCell)

public:
    explicit VHDotButtonCell(QWidget *parent = nullptr);

    // An invalid colour means none.
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    // Kept for whoever sets it; the dot does not draw it.
    QColor strokeColor() const { return m_strokeColor; }
    void setStrokeColor(const QColor &color) { m_strokeColor = color; }

    // The colour the dot is drawn in.
    QColor fillColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    QColor m_strokeColor;
};
