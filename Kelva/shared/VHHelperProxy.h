#pragma once

#include "VHIpcCodec.h"

#include <QCborMap>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <functional>
#include <memory>

class Defaults;
class VHDatabase;
class VHIpcConnection;
class VHLoginItem;

// The main program's side of its link to KelvaHelper: the helper as a login item,
// one connection to the helper's socket, the operations sent to the helper and
// those the helper sends back over the same connection.
//
// Sends return at once on any thread: the connection lives on the link's own
// thread, which connects when needed and tries a bounded number of times; a
// message that finds no helper is dropped (logged). Messages from the helper are
// not trusted: they arrive only from a same-user peer, are checked for shape, and
// act on the GUI thread. The master password is sent only to a peer whose
// program is KelvaHelper. A helper that ends while enabled is started again
// and given what it got at start (see RestartLimit).
class VHHelperProxy final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHHelperProxy)

public:
    static constexpr int SendAttempts = 3;
    // A helper that ends without being asked to is started again after a pause,
    // at most RestartLimit times within RestartPeriodSeconds; past that, or when
    // it cannot be started at all, helperUnavailable() says so.
    static constexpr int RestartLimit = 3;
    static constexpr double RestartPauseSeconds = 1.0;
    static constexpr double RestartPeriodSeconds = 600.0;

    static VHHelperProxy &sharedInstance();
    static QString helperServiceName(); // "Q7XK2MMM4R.com.varnhollow.KelvaHelper"

    VHHelperProxy(VHDatabase &store, Defaults &defaults, std::unique_ptr<VHLoginItem> loginItem,
                  const QString &helperSocket, QObject *parent = nullptr);
    ~VHHelperProxy() override;

    // At launch only: stop a helper left running, pause one second, start it,
    // connect, and send the forwarded preferences. (A helper that ends later is
    // started again by the link itself, in Link::recover.) Runs on the link's
    // thread; returns at once.
    void stopAndStartAtLaunch();
    void startHelper();
    void stopHelper();
    void connectToHelper();
    void disconnectFromHelper();

    void login(const QString &password);
    void logout();
    void sendLoginIfNeeded();
    void changeConfiguration();
    void changeStorageConfiguration();

    // The dictionaries the two configuration sends carry, from the current
    // defaults and store.
    QCborMap configurationDictionary() const;
    QCborMap storageConfigurationDictionary() const;

    // Waits (bounded) until everything queued so far has been handed to the
    // helper or dropped, then stops the link's thread. For quit.
    void shutdown(int timeoutMs = 3000);

    // Which peers may receive the master password (by process id). By default a
    // process running the KelvaHelper program; tests put their own check here.
    void setPasswordRecipientCheck(std::function<bool(qint64 pid)> check);

Q_SIGNALS:
    // Another account holds the browser extensions' port (its name); empty once
    // the helper has it again.
    void extensionPortHeld(const QString &userName);
    // The helper ended and cannot be started again (why, for the log); empty
    // once it answers again.
    void helperUnavailable(const QString &reason);

private:
    class Link;

    void post(std::function<void(Link &)> work);
    void received(const VHIpcMessage &message);
    void relink();

    VHDatabase &m_store;
    Defaults &m_defaults;
    QThread m_thread;
    Link *m_link; // lives on m_thread
};
