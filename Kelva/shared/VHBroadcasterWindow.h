#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>

// The main window. It announces every change of its focus widget (the widgets
// that follow the focus restyle their selection) and tells its controller when it
// is closed or stops being the active window. Shift+F10 opens the context menu
// of whatever has the keyboard, as the Menu key does.
class VHBroadcasterWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHBroadcasterWindow)

public:
    explicit VHBroadcasterWindow(QWidget *parent = nullptr);
    ~VHBroadcasterWindow() override;

    // Gives `widget` the keyboard focus (null: takes it from every widget) and
    // announces the change when it took place.
    bool makeFirstResponder(QWidget *widget);
    // Asked before the window closes; false keeps it open (the controller
    // settles what would be lost first, and closes the window again itself).
    void setCloseCheck(std::function<bool()> mayClose) { m_mayClose = std::move(mayClose); }

Q_SIGNALS:
    // "VHFirstResponderWillChangeNotification"; `responder` is null when no widget has the focus.
    void firstResponderWillChange(QWidget *responder);
    void windowWillClose();
    void windowDidResignKey();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void focusChanged(QWidget *old, QWidget *now);

    std::function<bool()> m_mayClose;
};
