#pragma once

#include "VHHelperBackup.h"
#include "VHHttpServer.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class Defaults;
class VHActiveWindowMonitor;
class VHAutoLoginPolls;
class VHAutoLoginShortcut;
class VHDatabase;
class VHHelperLock;
class VHHelperService;
class VHIdleTimeSource;
class VHInteractionHandOff;
class VHInteractionViews;
class VHNotifier;
class VHRequestDispatcher;
class VHScreenLockMonitor;
class VHSessionActivityMonitor;
class VHStoreLoginSource;
class VHUrlOpener;

// KelvaHelper's start-up and life: it wires the desktop observers, the link
// with the main program, the browser-extension endpoint, the store and the
// backups, in that order, and takes them down again when the program ends.
//
// It refuses an ordinary quit (the helper runs until the main program or the
// session stops it with SIGTERM, see terminate()), and the HTTP server runs
// only while the user's session is the active one.
class VHKelvaHelperAppDelegate final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHKelvaHelperAppDelegate)

public:
    // What the helper runs on; tests pass fakes and shorter times.
    struct Services
    {
        Services(Defaults &defaults, VHDatabase &store);
        Services(Services &&) noexcept;
        ~Services();

        Defaults &defaults;
        VHDatabase &store;
        std::unique_ptr<VHActiveWindowMonitor> activeWindow;
        std::unique_ptr<VHSessionActivityMonitor> session;
        std::unique_ptr<VHScreenLockMonitor> screenLock;
        std::unique_ptr<VHIdleTimeSource> idleTime;
        std::unique_ptr<VHNotifier> notifier;
        std::unique_ptr<VHInteractionViews> views; // null: the login chooser window when `helperWindow`
                                                   // is set, else none (requests end at once)
        bool helperWindow = false;
        std::unique_ptr<VHUrlOpener> urlOpener;    // null: the desktop's
        QString socketPath;                        // empty: the service's socket in the runtime folder
        VHHttpServer::Options http;                // port from KELVA_HELPER_PORT
        VHHelperBackup::BackupFunction backup;     // null: the store's dated backups
        bool iconCache = true;
        int startPauseMs = 1000;
        int backupIntervalMs = VHHelperBackup::DefaultIntervalMs;
        int autoLockTickMs = 1000;
    };

    // The desktop's own observers, the process-wide defaults and store.
    static Services systemServices();
    // The five defaults the helper registers; other keys read as unset until the
    // main program sends them.
    static void registerDefaults(Defaults &defaults);

    explicit VHKelvaHelperAppDelegate(Services services, QObject *parent = nullptr);
    ~VHKelvaHelperAppDelegate() override; // shutdown()

    // The start-up sequence. False when the link's socket cannot be opened; the
    // HTTP server keeps retrying a port that is taken on its own.
    [[nodiscard]] bool start(QString *error = nullptr);
    // Stops the backups, the link and the HTTP server; the program may then exit.
    void shutdown();

    // SIGTERM and friends: shut down, then leave the event loop.
    void terminate(int signalNumber);

    VHHelperLock &lock() const { return *m_lock; }
    VHHelperService &service() const { return *m_service; }
    VHHttpServer &httpServer() const { return *m_httpServer; }
    VHHelperBackup &backup() const { return *m_backup; }
    VHAutoLoginPolls &autoLoginPolls() const { return *m_polls; }

protected:
    // Refuses QEvent::Quit: an ordinary quit does not end the helper.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void activeAppDidChange();
    void switchHandler(bool sessionActive);
    void configureStoreFromDefaults();
    void storageChanged(int type, const QString &folder);
    void storageRepeated();
    void shortcutChanged();
    void portHolderChanged(std::optional<uid_t> otherUser);

    Services m_services;
    std::unique_ptr<VHHelperLock> m_lock;
    std::unique_ptr<VHStoreLoginSource> m_source;
    std::unique_ptr<VHAutoLoginShortcut> m_hotKey;
    std::unique_ptr<VHAutoLoginPolls> m_polls;
    std::unique_ptr<VHInteractionHandOff> m_handOff;
    std::unique_ptr<VHRequestDispatcher> m_dispatcher;
    std::unique_ptr<VHHttpServer> m_httpServer;
    std::unique_ptr<VHHelperService> m_service;
    std::unique_ptr<VHHelperBackup> m_backup;
    bool m_started = false;
    bool m_shutDown = false;
};
