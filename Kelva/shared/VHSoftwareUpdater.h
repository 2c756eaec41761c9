#pragma once

#include <QObject>

class QWidget;

// Updates come with the distribution's packages: this updater keeps the update
// settings and answers the menu item, and never contacts a server.
class VHSoftwareUpdater final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHSoftwareUpdater)

public:
    using QObject::QObject;

    static QString feedURLString(); // kept for the settings; never fetched
    bool mayCheckForUpdates() const { return true; }
    bool automaticallyChecks() const;
    void setAutomaticallyChecks(bool on);
    // Tells the user where updates come from.
    void checkForUpdates(QWidget *window);
};
