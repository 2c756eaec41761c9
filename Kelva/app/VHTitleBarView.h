#pragma once

#include <QToolBar>

class QToolButton;

// The bar along the top of the main window, under the menus, with the lock button
// at its right end. A tool bar of its own and not the menu bar's corner: a corner
// widget is left out of the accessibility tree (the menu bar exposes only its
// menus there), so a screen reader would never find the button.
class VHTitleBarView final : public QToolBar
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHTitleBarView)

public:
    explicit VHTitleBarView(QWidget *parent = nullptr);
    QToolButton *lockButton() const { return m_lockButton; }
    // Shows and enables the lock button, or hides and disables it (while locked).
    void setLockAvailable(bool available);

Q_SIGNALS:
    void lock();

private:
    QToolButton *m_lockButton;
};
