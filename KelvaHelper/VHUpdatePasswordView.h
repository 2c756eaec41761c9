#pragma once

#include "VHItem.h"
#include "VHLoginPanel.h"

// The offer to give a stored login the new password typed into a web page.
class VHUpdatePasswordView final : public VHLoginPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHUpdatePasswordView)

public:
    explicit VHUpdatePasswordView(QWidget *parent = nullptr);

    // A new showing: `stored` is the login to update, `submitted` carries the new password.
    void present(const VHItemPtr &stored, const VHItemPtr &submitted);
    void focusAccept();
};
