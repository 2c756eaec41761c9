#pragma once

#include <QPushButton>

// The assistant's text buttons: the title in white with no frame, 40 % opaque
// while disabled, underlined while pressed.
class VHSetupButton final : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHSetupButton)

public:
    explicit VHSetupButton(const QString &text, QWidget *parent = nullptr);

    // The colour and font the title is drawn with in the button's present state.
    QColor titleColor() const;
    QFont titleFont() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
