#pragma once

#include <QToolBar>

class QToolButton;
class VHMessageLabel;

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
    // A line of plain text at the bar's left end, for what the user must know
    // whatever the window shows (locked or not); empty hides it.
    void setNotice(const QString &text);
    VHMessageLabel *notice() const { return m_notice; }

Q_SIGNALS:
    void lock();

private:
    QToolButton *m_lockButton;
    VHMessageLabel *m_notice;
};
