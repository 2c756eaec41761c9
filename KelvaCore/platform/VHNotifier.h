#pragma once

#include <QObject>
#include <QString>

#include <memory>

// Shows a short notice to the user outside the program's windows.
class VHNotifier : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHNotifier)

public:
    using QObject::QObject;
    ~VHNotifier() override = default;

    virtual void notify(const QString &title, const QString &text) = 0;

    // The freedesktop Notifications service on the session bus; when no server
    // answers, the notice goes to the log instead.
    static std::unique_ptr<VHNotifier> createSystemNotifier(QObject *parent = nullptr);
};
