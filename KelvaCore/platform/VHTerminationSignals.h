#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the thread that made this
// object, so the program can end cleanly (stop its servers, release its locks)
// instead of dying inside whatever it was doing. The handler only writes the
// signal number into a pipe; everything else happens in the event loop.
// One instance per process; destroying it restores the default handlers.
class VHTerminationSignals final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHTerminationSignals)

public:
    explicit VHTerminationSignals(QObject *parent = nullptr);
    ~VHTerminationSignals() override;

    // False when the pipe or a handler could not be installed.
    bool isInstalled() const { return m_installed; }

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    void readPipe();

    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_installed = false;
};
