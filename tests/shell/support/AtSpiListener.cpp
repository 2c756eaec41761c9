/*
 * Connects to the accessibility bus, starting its launcher when the session has none, and records
 * the events that arrive there. The constructor does the whole setup through start(), which stops
 * at the first failure, leaves a reason in m_error and makes m_ready false. After that, signals
 * reach received() through the Qt event loop and collect in m_events. The destructor closes the
 * connection and ends the launcher only if this object started it.
 */
#include "AtSpiListener.h"

#include "TestEnvironment.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcessEnvironment>

#include <csignal>
#include <sys/types.h>

namespace {

const QString busService = QStringLiteral("org.a11y.Bus");
// Qt finds connections by this name, so two listeners must not be alive at once in one process.
const QString connectionName = QStringLiteral("kelva-test-atspi-listener");
const char *const eventInterfaces[]
    = { "org.a11y.atspi.Event.Object", "org.a11y.atspi.Event.Window", "org.a11y.atspi.Event.Focus" };

} // namespace

// No connection has this name yet, so m_bus starts out unconnected until start() replaces it.
AtSpiListener::AtSpiListener(const QStringList &events)
    : m_bus(connectionName)
{
    m_ready = start(events);
}

AtSpiListener::~AtSpiListener()
{
    // The launcher's bus and the registry that bus started end with it; those
    // still there after it are ended by their ids.
    QList<uint> started;
    // With a bus that was already there, m_launcher never ran, so no ids are collected and nothing
    // is killed.
    if (m_launcher.state() != QProcess::NotRunning && m_bus.isConnected()) {
        for (const QString &name :
            { QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("org.freedesktop.DBus") }) {
            // Must be asked while the connection is open; afterwards the bus can no longer tell
            // who owns a name.
            const QDBusReply<uint> pid = m_bus.interface()->servicePid(name);
            if (pid.isValid() && pid.value() > 0)
                started.append(pid.value());
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
    if (m_launcher.state() != QProcess::NotRunning) {
        m_launcher.terminate();
        if (!m_launcher.waitForFinished(5000))
            m_launcher.kill();
        // Collects the process after a kill, and returns at once if it has already finished.
        m_launcher.waitForFinished(5000);
    }
    for (const uint pid : std::as_const(started))
        ::kill(pid_t(pid), SIGTERM);
}

bool AtSpiListener::start(const QStringList &events)
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        m_error = QStringLiteral("no session bus");
        return false;
    }
    // Qt turns its bridge on when the bus says a screen reader runs, or always with this.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    if (!session.interface()->isServiceRegistered(busService)) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Only the launcher's environment loses DISPLAY, so it finds no X server; the test keeps
        // its own.
        environment.remove(QStringLiteral("DISPLAY"));
        m_launcher.setProcessEnvironment(environment);
        // Nothing it starts may hold the test's output open after the test.
        m_launcher.setStandardOutputFile(QProcess::nullDevice());
        m_launcher.setStandardErrorFile(QProcess::nullDevice());
        m_launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
            { QStringLiteral("--launch-immediately"), QStringLiteral("--a11y=1"),
                QStringLiteral("--screen-reader=1") });
        if (!m_launcher.waitForStarted(10000)) {
            m_error = QStringLiteral("at-spi-bus-launcher did not start (package at-spi2-core): ")
                + m_launcher.errorString();
            return false;
        }
        // A started process is not yet a usable one: the address can be asked for only once the
        // name is taken.
        if (!TestEnvironment::waitUntil(
                [&] { return session.interface()->isServiceRegistered(busService); }, 20000)) {
            m_error = QStringLiteral("at-spi-bus-launcher did not take its name on the session bus");
            return false;
        }
    }
    QDBusMessage ask = QDBusMessage::createMethodCall(
        busService, QStringLiteral("/org/a11y/bus"), busService, QStringLiteral("GetAddress"));
    const QDBusReply<QString> address = session.call(ask, QDBus::Block, 20000);
    if (!address.isValid() || address.value().isEmpty()) {
        m_error = QStringLiteral("no accessibility bus address: ") + address.error().message();
        return false;
    }
    m_bus = QDBusConnection::connectToBus(address.value(), connectionName);
    if (!m_bus.isConnected()) {
        m_error = QStringLiteral("cannot reach the accessibility bus: ") + m_bus.lastError().message();
        return false;
    }
    // Empty service, path and signal name match anything, so the interface alone selects. These
    // matches come before the registration below, so that no early event is missed.
    for (const char *interface : eventInterfaces)
        m_bus.connect(QString(), QString(), QString::fromLatin1(interface), QString(), this,
            SLOT(received(QDBusMessage)));
    for (const QString &event : events) {
        QDBusMessage registration = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"),
            QStringLiteral("/org/a11y/atspi/registry"), QStringLiteral("org.a11y.atspi.Registry"),
            QStringLiteral("RegisterEvent"));
        registration << event;
        const QDBusMessage reply = m_bus.call(registration, QDBus::Block, 20000);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            m_error = QStringLiteral("the registry refused %1: %2").arg(event, reply.errorMessage());
            return false;
        }
    }
    return true;
}

void AtSpiListener::received(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    Event event;
    event.member = message.member();
    event.sender = message.service();
    event.path = message.path();
    // Shorter messages are still recorded, with member, sender and path only. Arguments
    // ("focused", 1, 0, variant "x") give kind "focused", detail1 1, detail2 0 and text "x".
    if (args.size() >= 4) {
        event.kind = args.at(0).toString();
        event.detail1 = args.at(1).toInt();
        event.detail2 = args.at(2).toInt();
        const QVariant data = args.at(3);
        // A D-Bus variant arrives wrapped, and the wrapper itself does not convert to text, so it
        // is opened first.
        event.text = data.canConvert<QDBusVariant>() ? data.value<QDBusVariant>().variant().toString()
                                                     : data.toString();
    }
    m_events.append(event);
}
