#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class Defaults;
class QAction;
class VHHelperProxy;
class QMenu;
class QSessionManager;
class QUrl;
class VHClipboard;
class VHIdleTimeSource;
class VHImporter;
class VHIpcServer;
class VHNewsletter;
class VHNotifier;
class VHPasswordClipboard;
class VHScreenLockMonitor;
class VHSoftwareUpdater;
class VHTerminationSignals;
class VHUrlOpener;
class VHWindow;
struct VHIpcMessage;
class VHIpcConnection;

// The main program's start-up, "kelvaedit" addresses, import menu and quit.
//
// Start-up: the program's own socket (a second start hands its address over
// there), the handling of terminate signals, the registered defaults, the
// updater, the helper restart in the background, the importers, the main
// window. Quit: disable or log out the helper, clear a password we left on the
// clipboard, write the settings.
class VHAppDelegate final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHAppDelegate)

public:
    explicit VHAppDelegate(QObject *parent = nullptr);
    ~VHAppDelegate() override;

    static QString serviceName(); // "com.varnhollow.Kelva", the name of the program's own socket
    // The defaults every start registers (in memory only).
    static QVariantMap registeredDefaults();
    static QByteArray defaultAutoLoginShortcutData();

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // The quit steps on the given objects: disable the helper when the user turned
    // it off, else log it out; clear our copy from the clipboard; write the settings.
    static void quit(VHHelperProxy &helper, Defaults &defaults, VHPasswordClipboard *clipboard);
    void registerDefaults();
    // A second start without an address: show the window again.
    void applicationShouldHandleReopen();
    // The desktop is about to log out: unsaved changes and running work are
    // settled as for a quit (VHWindow::settleBeforeClosing); the logout is
    // cancelled when the user keeps editing or a save fails.
    void commitData(QSessionManager &manager);
    // How long a terminate signal waits for what runs (a save, long work)
    // before the program ends anyway.
    static constexpr double TerminationWaitSeconds = 20.0;
    // SIGTERM, SIGHUP or SIGINT: a logout that can neither ask nor be refused.
    // The window saves the edit without a question and waits for what runs
    // (VHWindow::settleForTermination), then the event loop ends and the quit
    // steps follow as on Quit. Signals that come meanwhile change nothing.
    void terminate(int signalNumber);

    // "kelvaedit://UUID": the window selects the item and opens it for editing,
    // now and again after the next unlock (the window's browse state keeps it).
    void handleURL(const QUrl &url);
    // The address waiting for the next unlock.
    QString editableUUID() const;

    VHWindow *window() const;
    // Serves this window's signals (import, export, updates) and tells it what
    // the delegate holds. The program's own window is made at launch; tests hand
    // in theirs (not owned).
    void setWindow(VHWindow *window);

    // The names of the registered importers, in registration order.
    static QStringList importers();
    // The import and export driver the menu actions go to. The program makes its
    // own at launch; tests hand in theirs (not owned).
    VHImporter *importer() const;
    void setImporter(VHImporter *importer);
    // Fills the import menu afresh: one "Name…" entry per registered importer,
    // in registration order, each handing its importer to the driver.
    void menuWillOpen(QMenu *menu);
    void exportDatabase();
    void exportDatabaseAsFolder();
    void checkForUpdates();

private:
    void acceptHandOver(VHIpcConnection *connection);

    std::unique_ptr<VHNotifier> m_notifier;
    std::unique_ptr<VHIdleTimeSource> m_idleTime;
    std::unique_ptr<VHScreenLockMonitor> m_screenLock;
    std::unique_ptr<VHClipboard> m_clipboard;
    std::unique_ptr<VHPasswordClipboard> m_passwordClipboard;
    std::unique_ptr<VHUrlOpener> m_urlOpener;
    std::unique_ptr<VHNewsletter> m_newsletter;
    std::unique_ptr<VHSoftwareUpdater> m_updater;
    std::unique_ptr<VHIpcServer> m_server;
    std::unique_ptr<VHTerminationSignals> m_terminationSignals;
    bool m_terminating = false;
    QPointer<VHWindow> m_window;
    bool m_ownsWindow = false;
    QPointer<VHImporter> m_importer;
};
