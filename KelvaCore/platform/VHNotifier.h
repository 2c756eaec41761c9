#pragma once

#include <QList>
#include <QObject>
#include <QPair>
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

// For tests: keeps what would have been shown.
class VHFakeNotifier final : public VHNotifier
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHFakeNotifier)

public:
    using VHNotifier::VHNotifier;
    void notify(const QString &title, const QString &text) override { notices.append({title, text}); }
    QList<QPair<QString, QString>> notices;
};
