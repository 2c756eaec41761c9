#pragma once

#include <QPointer>
#include <QWidget>

// The one preferences window of the program.
class VHPreferencesWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHPreferencesWindow)

public:
    // Creates the window on first use (with `mainWindow` as its owner) and shows it.
    static void displayPreferences(QWidget *mainWindow);
    // Closes the window when there is one.
    static void hidePreferences();
    static VHPreferencesWindow *current();

private:
    explicit VHPreferencesWindow(QWidget *mainWindow);
    static QPointer<VHPreferencesWindow> &instance();
};
