#pragma once

#include <QLineEdit>

// Text fields that make their container redraw after they gain or lose the focus,
// once the change has taken effect, so the container can draw its focus state.
class VHDynamicTextField final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHDynamicTextField)

public:
    explicit VHDynamicTextField(QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

class VHDynamicSecureTextField final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHDynamicSecureTextField)

public:
    explicit VHDynamicSecureTextField(QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};
