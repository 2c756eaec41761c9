#pragma once

#include <QWidget>

class QToolButton;

// The lock button at the right end of the main window's title area.
class VHTitleBarView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHTitleBarView)

public:
    explicit VHTitleBarView(QWidget *parent = nullptr);
    QToolButton *lockButton() const { return m_lockButton; }

Q_SIGNALS:
    void lock();

private:
    QToolButton *m_lockButton;
};
