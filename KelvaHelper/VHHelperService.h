#pragma once

#include "VHHelperConfiguration.h"
#include "VHMainProgramLink.h"

#include <QObject>
#include <QString>
#include <QThread>

class Defaults;
class VHDatabase;
class VHHelperLock;

// The helper's end of the link with the main program: listens on the helper's
// socket, serves the operations the main program sends, and carries the
// helper's own doLogin and doLogout back.
//
// Everything runs on the service's own thread, so a message that waits for the
// store's lock never holds up the GUI thread. Only peers of our own user are
// served (the connection checks it); a frame that is malformed, or whose
// arguments have the wrong shape, closes that connection and nothing more.
// The password leaves only in answer to the connection that asked for it, or
// to the newest main-program connection when the helper unlocks.
class VHHelperService final : public QObject, public VHMainProgramLink
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHHelperService)

public:
    struct Services
    {
        VHDatabase &store;
        VHHelperLock &lock;
        Defaults &defaults;
        VHHelperConfiguration::Effects effects;
    };

    explicit VHHelperService(const Services &services, QObject *parent = nullptr);
    ~VHHelperService() override; // stops

    // "Q7XK2MMM4R.com.varnhollow.KelvaHelper": the name of the helper's socket.
    static QString serviceName();
    // The fixed answer to doGetVersion; the main program does not use it.
    static QString versionPlaceholder();

    // Starts the service's thread and listens on `socketPath`. Call it only while
    // holding the single-instance lock: a stale socket there is replaced.
    [[nodiscard]] bool start(const QString &socketPath, QString *error = nullptr);
    // Closes every connection and the socket (its file goes too) and ends the thread.
    void stop();
    bool isListening() const;
    int connectionCount() const;

    void sendLogin() override;
    void sendLogout() override;

    // Another account holds the browser extensions' port (its name), or nobody
    // does any more (empty). The main program hears of it now and whenever it
    // connects while it lasts.
    void reportPortHolder(const QString &userName);

private:
    class Worker;

    Services m_services;
    QThread m_thread;
    Worker *m_worker = nullptr; // lives on m_thread while it runs
};
