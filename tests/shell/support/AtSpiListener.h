#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>

class QDBusMessage;

// Listens on the desktop's accessibility bus as a screen reader does: starts
// the bus (at-spi-bus-launcher, on the test's session bus, as the desktop
// starts it), asks its registry for the events a test names, and keeps every
// such event this process sends. The launcher runs without DISPLAY, so that
// no other program on the test's X server finds the bus.
class AtSpiListener final : public QObject
{
    Q_OBJECT

public:
    struct Event
    {
        QString member; // TextChanged, StateChanged...
        QString kind; // the event's detail: "insert", "delete", "showing"...
        int detail1 = 0;
        int detail2 = 0;
        QString text; // the text the event carries, if any
        QString sender;
        QString path;
    };

    // Starts the bus and listens for `events` ("object:text-changed", ...);
    // ready() tells whether that worked.
    explicit AtSpiListener(const QStringList &events);
    ~AtSpiListener() override;

    bool ready() const { return m_ready; }
    QString error() const { return m_error; }
    QList<Event> events() const { return m_events; }

private Q_SLOTS:
    void received(const QDBusMessage &message);

private:
    bool start(const QStringList &events);

    QProcess m_launcher;
    QDBusConnection m_bus;
    QList<Event> m_events;
    bool m_ready = false;
    QString m_error;
};
