#pragma once

#include <QLabel>

// A label that carries a message (not a caption for another control): a
// screen reader hears the message itself as its name and can read it by
// character, word or line through its text interface.
class VHMessageLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHMessageLabel)

public:
    explicit VHMessageLabel(QWidget *parent = nullptr);

    // Sets the message and tells assistive technologies that it changed.
    void setMessage(const QString &message);
};
