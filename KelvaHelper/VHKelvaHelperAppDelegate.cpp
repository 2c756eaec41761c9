/*
 * Builds the helper from its services and steers it from start to shutdown. The constructor fills
 * in what the caller left unset and chains the parts by reference: lock, login source, views, hot
 * key, polls, hand-off, dispatcher, then the service with its callbacks. start() opens the link
 * with the main program before it makes the HTTP server, sets up the store and starts the backups.
 * Storage callbacks arrive on the service's thread, while news about the port is queued to this
 * object's own thread. shutdown() does its work once, whether a signal or the destructor asks for
 * it.
 */
#include "VHKelvaHelperAppDelegate.h"

#include "Defaults.h"
#include "MASShortcut.h"
#include "VHActiveWindowMonitor.h"
#include "VHAssert.h"
#include "VHAutoLoginPolls.h"
#include "VHAutoLoginShortcut.h"
#include "VHBackups.h"
#include "VHDatabase.h"
#include "VHHelperLock.h"
#include "VHHelperService.h"
#include "VHHelperWindow.h"
#include "VHIdleTimeSource.h"
#include "VHInteractionHandOff.h"
#include "VHIpcServer.h"
#include "VHNotifier.h"
#include "VHPasswordGeneratorView.h"
#include "VHPortHeldNotice.h"
#include "VHPreviewCache.h"
#include "VHRequestDispatcher.h"
#include "VHScreenLockMonitor.h"
#include "VHSessionActivityMonitor.h"
#include "VHSettingsKeys.h"
#include "VHSocketOwner.h"
#include "VHStorageSettings.h"
#include "VHStoreLoginSource.h"
#include "VHUrlOpener.h"
#include "VHWindowlessViews.h"

#include <QApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QThread>

Q_LOGGING_CATEGORY(vhHelperLog, "kelva.helper")

VHKelvaHelperAppDelegate::Services::Services(Defaults &settings, VHDatabase &database)
    : defaults(settings)
    , store(database)
{
}

// Move constructor and destructor are defaulted here, not in the header, because the unique_ptr
// members point to types that the header only forward-declares, and deleting them needs the full
// definitions.
VHKelvaHelperAppDelegate::Services::Services(Services &&) noexcept = default;
VHKelvaHelperAppDelegate::Services::~Services() = default;

// Views, URL opener, socket path and backup function stay unset here; the constructor supplies
// them.
VHKelvaHelperAppDelegate::Services VHKelvaHelperAppDelegate::systemServices()
{
    Services services(Defaults::standard(), VHDatabase::sharedInstance());
    services.activeWindow = VHActiveWindowMonitor::createSystemMonitor();
    services.session = VHSessionActivityMonitor::createSystemMonitor();
    services.screenLock = VHScreenLockMonitor::createSystemMonitor();
    services.idleTime = VHIdleTimeSource::createSystemSource();
    services.notifier = VHNotifier::createSystemNotifier();
    services.http.port = VHHttpServer::portFromEnvironment();
    // Without a screen (the offscreen platform) there is no one to ask: requests
    // that need the user end at once, as they would with a window closed unanswered.
    services.helperWindow = QGuiApplication::platformName() != QLatin1String("offscreen");
    return services;
}

void VHKelvaHelperAppDelegate::registerDefaults(Defaults &defaults)
{
    defaults.registerDefaults({
        {VHSettingsKeys::AutoLockEnabled, true},
        {VHSettingsKeys::AutoLockTimeout, 1},
        {VHSettingsKeys::LockWhenScreenSaverActivated, true},
        {VHSettingsKeys::ShortcutKeyAutoLogin,
         MASShortcut::shortcutWithKeyCode(36, MASShortcut::Command).data()}, // Command+Return
        {VHSettingsKeys::BackupLimit, 10},
    });
    // The generator is built into this program too; it starts where the window's does.
    defaults.registerDefaults(VHPasswordGeneratorView::registeredDefaults());
}

VHKelvaHelperAppDelegate::VHKelvaHelperAppDelegate(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // The screen-lock monitor is left out of this check because it is handed to the lock as a
    // plain pointer that may be null. The four named here are dereferenced or connected to without
    // a further test.
    VH_ASSERT(m_services.activeWindow && m_services.session && m_services.idleTime && m_services.notifier,
              "The helper needs its desktop services.");
    if (m_services.socketPath.isEmpty())
        m_services.socketPath = VHIpcServer::socketPath(VHHelperService::serviceName());
    if (!m_services.backup) {
        VHDatabase &store = m_services.store;
        // Captures the store itself, not `this`, and makes a new VHBackups for each call.
        m_services.backup = [&store](VHError *error) {
            VHBackups backups(store);
            return backups.backupIfNeeded(error);
        };
    }

    m_lock = std::make_unique<VHHelperLock>(VHHelperLock::Services{m_services.store, m_services.defaults,
                                                                   *m_services.idleTime, *m_services.notifier,
                                                                   m_services.screenLock.get(),
                                                                   m_services.autoLockTickMs});
    // The source gets a function to ask for the lock state, not a value that would go stale. The
    // raw pointer holds because m_lock is declared before m_source and is therefore destroyed
    // after it.
    m_source = std::make_unique<VHStoreLoginSource>(m_services.store, [lock = m_lock.get()] { return lock->lockState(); });
    // Keeps the concrete type at hand after the window has moved into `views`. The window needs
    // the hand-off to decide on submissions, but the hand-off is built from the views, so the
    // decider can be set only once both exist.
    VHHelperWindow *window = nullptr;
    if (!m_services.views && m_services.helperWindow) {
        if (!m_services.urlOpener)
            m_services.urlOpener = VHUrlOpener::createSystemOpener();
        auto made = std::make_unique<VHHelperWindow>(VHHelperWindow::Services {
            *m_source, *m_lock, m_services.store, m_services.defaults, *m_services.urlOpener,
            m_services.iconCache ? &VHPreviewCache::sharedInstance() : nullptr});
        window = made.get();
        m_services.views = std::move(made);
    }
    if (!m_services.views)
        m_services.views = std::make_unique<VHWindowlessViews>();
    m_hotKey = std::make_unique<VHAutoLoginShortcut>(m_services.defaults, *m_services.activeWindow);
    m_polls = std::make_unique<VHAutoLoginPolls>(*m_hotKey);
    // A press that the polls do not take, reported as false, is answered with a beep so that it
    // does not pass in silence.
    m_hotKey->setPressedHandler([this] {
        if (!m_polls->shortcutPressed())
            QApplication::beep();
    });
    m_handOff = std::make_unique<VHInteractionHandOff>(*m_source, *m_services.views);
    if (window)
        window->setSubmissionDecider([this](VHInteraction &interaction) { return m_handOff->decideSubmission(interaction); });
    m_dispatcher = std::make_unique<VHRequestDispatcher>(*m_source, *m_handOff, *m_polls);

    VHHelperConfiguration::Effects effects;
    effects.storageChanged = [this](VHDatabaseStorageType type, const QString &folder) { storageChanged(type, folder); };
    effects.storageRepeated = [this] { storageRepeated(); };
    effects.shortcutChanged = [this] { shortcutChanged(); };
    m_service = std::make_unique<VHHelperService>(
        VHHelperService::Services{m_services.store, *m_lock, m_services.defaults, effects});
    m_backup = std::make_unique<VHHelperBackup>(m_services.defaults, m_services.store, *m_services.notifier,
                                                m_services.backup, m_services.backupIntervalMs);
}

VHKelvaHelperAppDelegate::~VHKelvaHelperAppDelegate()
{
    shutdown();
    // The window works on the store through the source and the lock, which go
    // before the services do.
    m_services.views.reset();
}

bool VHKelvaHelperAppDelegate::start(QString *error)
{
    if (m_started)
        return true;
    m_started = true;
    qCInfo(vhHelperLog).noquote() << "Starting - bundle version:" << QCoreApplication::applicationVersion();
    registerDefaults(m_services.defaults);
    if (qApp)
        qApp->installEventFilter(this);

    // Application switches: the auto-login hot key is held only while a browser
    // with a waiting poll is in front.
    connect(m_services.activeWindow.get(), &VHActiveWindowMonitor::activeApplicationChanged, this,
            &VHKelvaHelperAppDelegate::activeAppDidChange);
    // The signal tells of changes only, so the application already in front at start-up needs this
    // direct call.
    activeAppDidChange();

    // Blocks the calling thread, for one second with the default of 1000; 0 skips the pause.
    if (m_services.startPauseMs > 0)
        QThread::msleep(static_cast<unsigned long>(m_services.startPauseMs));

    // Connected before the server exists: switchHandler() ignores a change until then, and the
    // isActive() test below picks up the state reached by that time.
    connect(m_services.session.get(), &VHSessionActivityMonitor::activeChanged, this,
            &VHKelvaHelperAppDelegate::switchHandler);

    if (m_services.iconCache)
        VHPreviewCache::sharedInstance();

    // The lock has its link before the service starts to listen, so a main program that connects
    // at once does not meet a lock without one.
    m_lock->setLink(m_service.get());
    QString failure;
    // On failure nothing further is started. m_httpServer then stays null, which is why shutdown()
    // and switchHandler() test it.
    if (!m_service->start(m_services.socketPath, &failure)) {
        qCWarning(vhHelperLog).noquote() << "cannot listen for the main program:" << failure;
        if (error)
            *error = failure;
        return false;
    }

    // The server calls this on its I/O thread, so the queued call carries the user id over to this
    // object's thread. It has to be set before the server is made, since the constructor takes the
    // options by value.
    m_services.http.portHolderChanged = [this](std::optional<uid_t> otherUser) {
        QMetaObject::invokeMethod(this, [this, otherUser] { portHolderChanged(otherUser); }, Qt::QueuedConnection);
    };
    m_httpServer = std::make_unique<VHHttpServer>(m_dispatcher.get(), m_services.http);
    // In an inactive session the server is made but not started; switchHandler() starts it when
    // the session becomes active.
    if (m_services.session->isActive())
        m_httpServer->start();

    configureStoreFromDefaults();

    m_backup->start();
    return true;
}

void VHKelvaHelperAppDelegate::configureStoreFromDefaults()
{
    // The location is set at once, so that the backup tick that follows finds it;
    // the first pass over the package runs on the store's own update thread.
    if (!VHStorageSettings(m_services.defaults).applyTo(m_services.store)) {
        qCInfo(vhHelperLog) << "No storage type is set. Waiting for configuration...";
        // The store is left without a location until storageChanged() brings one.
        return;
    }
    m_services.store.updateCache();
}

void VHKelvaHelperAppDelegate::storageChanged(int type, const QString &folder)
{
    // Runs on the service's thread, after the defaults took the new location.
    m_lock->storageChanged();
    m_services.store.changeStorageType(static_cast<VHDatabaseStorageType>(type), folder, {});
    m_services.store.updateCache();
}

void VHKelvaHelperAppDelegate::storageRepeated()
{
    // Runs on the service's thread. A store that found no readable database
    // there looks again: the main program names the location right after making
    // one. A store that reads it is left alone, or every start would reload it.
    const VHDatabaseState state = m_services.store.state();
    if (state == VHDatabaseStateDeleted || state == VHDatabaseStateError)
        m_services.store.updateCache();
}

// Letting go of the hot key drops the old combination. The polls then decide afresh, as after an
// application switch, whether it should be held.
void VHKelvaHelperAppDelegate::shortcutChanged()
{
    m_hotKey->release();
    m_polls->activeApplicationChanged();
}

// Without a user the port is ours again: an empty name is reported and no notice shown. With a
// user id, say 1001, its name goes both to the service and into a notice.
void VHKelvaHelperAppDelegate::portHolderChanged(std::optional<uid_t> otherUser)
{
    const QString name = otherUser ? VHSocketOwner::userName(*otherUser) : QString();
    m_service->reportPortHolder(name);
    if (otherUser)
        m_services.notifier->notify(VHPortHeldNotice::title(), VHPortHeldNotice::text(name));
}

void VHKelvaHelperAppDelegate::activeAppDidChange()
{
    m_polls->activeApplicationChanged();
}

void VHKelvaHelperAppDelegate::switchHandler(bool sessionActive)
{
    if (!m_httpServer || m_shutDown)
        return;
    qCInfo(vhHelperLog) << (sessionActive ? "session active: HTTP server starting" : "session inactive: HTTP server stopped");
    if (sessionActive)
        m_httpServer->start();
    else
        m_httpServer->stop();
}

// Returning true stops the event before the application acts on it. Once m_shutDown is set, a quit
// passes through as usual.
bool VHKelvaHelperAppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Quit && watched == qApp && !m_shutDown) {
        qCInfo(vhHelperLog) << "quit refused: the helper ends when Kelva or the session stops it";
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void VHKelvaHelperAppDelegate::shutdown()
{
    if (m_shutDown)
        return;
    // Set before anything is stopped, so a session change from here on cannot start the HTTP
    // server again, and a second call, such as the destructor's after terminate(), returns at
    // once.
    m_shutDown = true;
    if (qApp)
        qApp->removeEventFilter(this);
    m_backup->stop();
    // The lock loses its link before the service behind it stops, so it does not call into a
    // stopped one.
    m_lock->setLink(nullptr);
    m_service->stop();
    if (m_httpServer)
        m_httpServer->stop();
    // Comes last, so that settings changed while the parts were stopping are written too.
    m_services.defaults.sync();
}

void VHKelvaHelperAppDelegate::terminate(int signalNumber)
{
    qCInfo(vhHelperLog) << "ending on signal" << signalNumber;
    shutdown();
    // exit() ends the event loop directly, without the quit event that eventFilter() refuses.
    QCoreApplication::exit(0);
}
