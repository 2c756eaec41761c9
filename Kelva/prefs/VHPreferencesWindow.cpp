#include "VHPreferencesWindow.h"

#include <QLabel>
#include <QVBoxLayout>

QPointer<VHPreferencesWindow> &VHPreferencesWindow::instance()
{
    static QPointer<VHPreferencesWindow> window;
    return window;
}

VHPreferencesWindow::VHPreferencesWindow(QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Window)
{
    setObjectName(QStringLiteral("preferencesWindow"));
    setWindowTitle(tr("Preferences"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("General"), this));
    resize(480, 320);
}

void VHPreferencesWindow::displayPreferences(QWidget *mainWindow)
{
    if (!instance())
        instance() = new VHPreferencesWindow(mainWindow);
    instance()->show();
    instance()->raise();
    instance()->activateWindow();
}

void VHPreferencesWindow::hidePreferences()
{
    if (instance())
        instance()->close();
}

VHPreferencesWindow *VHPreferencesWindow::current()
{
    return instance();
}
