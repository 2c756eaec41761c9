/*
 * Brings the program up in two steps, routes its events while it runs and takes it down.
 * applicationWillFinishLaunching must come first: it sets up signals, the socket and the defaults,
 * and applicationDidFinishLaunching then builds the services, the window on top of them and the
 * import driver. After that, window signals go to the driver or the updater, socket messages to
 * handleURL, and logouts and terminate signals to the window, which settles unsaved work. The
 * window and the driver are held by QPointer and may be missing, so their users test them first.
 */
#include "VHAppDelegate.h"

#include "Defaults.h"
#include "MASShortcut.h"
#include "VHAlert.h"
#include "VHBroadcasterWindow.h"
#include "VHClipboard.h"
#include "VHDatabase.h"
#include "VHDatabaseImporter.h"
#include "VHHelperProxy.h"
#include "VHIdleTimeSource.h"
#include "VHImporter.h"
#include "VHIpcConnection.h"
#include "VHIpcServer.h"
#include "VHNewsletter.h"
#include "VHNotifier.h"
#include "VHPasswordClipboard.h"
#include "VHPasswordGeneratorView.h"
#include "VHPortHeldNotice.h"
#include "VHPreviewCache.h"
#include "VHScreenLockMonitor.h"
#include "VHSettingsKeys.h"
#include "VHSoftwareUpdater.h"
#include "VHTerminationSignals.h"
#include "VHTiming.h"
#include "VHUrlOpener.h"
#include "VHUtils.h"
#include "VHWindow.h"

#include <QAction>
#include <QApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QSessionManager>
#include <QUrl>

#include <utility>

Q_LOGGING_CATEGORY(vhAppLog, "kelva.app")

VHAppDelegate::VHAppDelegate(QObject *parent)
    : QObject(parent)
{
}

// Deletes only what belongs to the delegate: a driver that is its child, and a window made at
// launch. Both go here in the body because the services the window was given by reference are
// members, destroyed after the body ends.
VHAppDelegate::~VHAppDelegate()
{
    // The driver waits for a running job; it goes before the window it reports to.
    if (m_importer && m_importer->parent() == this)
        delete m_importer;
    if (m_window && m_ownsWindow)
        delete m_window;
}

VHWindow *VHAppDelegate::window() const
{
    return m_window;
}

void VHAppDelegate::setWindow(VHWindow *window)
{
    if (window == m_window)
        return;
    if (m_window) {
        // Cuts only the connections to this delegate. The one from closed to the application's
        // quit, made at launch, has another receiver and stays.
        m_window->disconnect(this);
        m_window->setWorkCheck({});
    }
    m_window = window;
    if (!window)
        return;
    connect(window, &VHWindow::importMenuAboutToShow, this, &VHAppDelegate::menuWillOpen);
    connect(window, &VHWindow::exportRequested, this, &VHAppDelegate::exportDatabase);
    connect(window, &VHWindow::exportAsFolderRequested, this, &VHAppDelegate::exportDatabaseAsFolder);
    connect(window, &VHWindow::checkForUpdatesRequested, this, &VHAppDelegate::checkForUpdates);
    // An import or export runs to its end before the window closes.
    window->setWorkCheck(
        [self = QPointer(this)] { return self && self->m_importer && self->m_importer->isBusy(); });
    // The driver may be set before or after the window, so both setters pass this on. At launch
    // the window comes first and hears false here, then true from setImporter.
    window->setExchangeAvailable(!m_importer.isNull());
}

QString VHAppDelegate::serviceName()
{
    return QStringLiteral("com.varnhollow.Kelva");
}

QByteArray VHAppDelegate::defaultAutoLoginShortcutData()
{
    // Command-Return (the Return key's code is 36), shown as Ctrl+Return here.
    return MASShortcut(36, MASShortcut::Command).data();
}

QVariantMap VHAppDelegate::registeredDefaults()
{
    QVariantMap defaults{
        {VHSettingsKeys::AutoLockEnabled, true},
        {VHSettingsKeys::AutoLockTimeout, 5},
        {VHSettingsKeys::ConcealPasswords, true},
        {VHSettingsKeys::EnableKelvaHelper, true},
        {VHSettingsKeys::AutomaticallyAskToSavePasswords, true},
        {VHSettingsKeys::ClipboardAutoClearTimeout, 60},
        {VHSettingsKeys::ClipboardAutoClearEnabled, true},
        {VHSettingsKeys::ItemViewSorting, 1},
        {VHSettingsKeys::ItemViewSortingDescending, false},
        {VHSettingsKeys::SelectedPreference, 0},
        {VHSettingsKeys::PasswordGeneratorDigits, true},
        {VHSettingsKeys::PasswordGeneratorPunctuations, true},
        {VHSettingsKeys::PasswordGeneratorUppercase, true},
        {VHSettingsKeys::PasswordGeneratorLength, 25},
        {VHSettingsKeys::LockWhenScreenSaverActivated, true},
        {VHSettingsKeys::AutomaticBackups, true},
        {VHSettingsKeys::ShortcutKeyAutoLogin, defaultAutoLoginShortcutData()},
    };
    // Inserting a map replaces the values of keys already present, so the generator's own defaults
    // win over the ones listed above.
    defaults.insert(VHPasswordGeneratorView::registeredDefaults());
    return defaults;
}

void VHAppDelegate::registerDefaults()
{
    Defaults::standard().registerDefaults(registeredDefaults());
}

void VHAppDelegate::applicationWillFinishLaunching()
{
    // From here on a terminate signal (the session ending, kill, Ctrl+C in a
    // terminal) ends the program the way Quit does, edit saved, instead of
    // killing it with the edit and the helper left as they were.
    m_terminationSignals = std::make_unique<VHTerminationSignals>();
    // A missing handler is only logged and the launch goes on; the same holds for the socket
    // below.
    if (!m_terminationSignals->isInstalled())
        qCWarning(vhAppLog) << "terminate signals end the program at once: their handler is missing";
    connect(m_terminationSignals.get(), &VHTerminationSignals::terminationRequested, this,
        &VHAppDelegate::terminate);
    // Addresses opened with the program arrive on its own socket (a second start
    // hands them over) or on the command line of the first start.
    m_server = std::make_unique<VHIpcServer>();
    QString error;
    if (!m_server->listen(VHIpcServer::socketPath(serviceName()), &error))
        qCWarning(vhAppLog).noquote() << "no socket for addresses from a second start:" << error;
    connect(m_server.get(), &VHIpcServer::newConnection, this, &VHAppDelegate::acceptHandOver);
    // Must be done before applicationDidFinishLaunching hands Defaults::standard() to the services
    // and the window.
    registerDefaults();
}

void VHAppDelegate::applicationDidFinishLaunching()
{
    m_updater = std::make_unique<VHSoftwareUpdater>();
    VHHelperProxy &helper = VHHelperProxy::sharedInstance();
    // Said once per account that holds the port, however often the link reconnects.
    connect(&helper, &VHHelperProxy::extensionPortHeld, this, [this, shown = QString()](const QString &user) mutable {
        // `shown` lives in the lambda and keeps the last name between calls. An empty name shows
        // nothing but resets it: the sequence A, A, empty, A gives two messages, for the first and
        // the last.
        if (user == shown)
            return;
        shown = user;
        if (!user.isEmpty() && m_window)
            VHAlert::show(m_window->window(), {VHPortHeldNotice::title(), VHPortHeldNotice::text(user), {}});
    });
    // Started after the connection above is in place, so that a held port reported during the
    // start is heard.
    helper.stopAndStartAtLaunch();

    // 1Password, LastPass, Kelva: the import menu lists them in this order.
    VHDatabaseImporter::registerStandardImporters();

    m_notifier = VHNotifier::createSystemNotifier();
    m_idleTime = VHIdleTimeSource::createSystemSource();
    connect(m_idleTime.get(), &VHIdleTimeSource::unavailable, this,
            [](const QString &reason) { qCWarning(vhAppLog).noquote() << "idle time unavailable:" << reason; });
    m_screenLock = VHScreenLockMonitor::createSystemMonitor();
    m_clipboard = VHClipboard::createSystemClipboard();
    // Built from the clipboard and the notifier, so both must exist by now. The header declares it
    // after them, so it is also destroyed before them.
    m_passwordClipboard = std::make_unique<VHPasswordClipboard>(*m_clipboard, Defaults::standard(), *m_notifier);
    m_urlOpener = VHUrlOpener::createSystemOpener();
    m_newsletter = std::make_unique<VHNewsletter>();
    // Holds references, not owners: every service named here has to outlive the window.
    const VHShellServices services{.store = VHDatabase::sharedInstance(),
                                   .defaults = Defaults::standard(),
                                   .helper = helper,
                                   .idleTime = *m_idleTime,
                                   .screenLock = *m_screenLock,
                                   .passwordClipboard = *m_passwordClipboard,
                                   .notifier = *m_notifier,
                                   .newsletter = *m_newsletter,
                                   .clipboard = *m_clipboard,
                                   .urlOpener = *m_urlOpener,
                                   .previewCache = VHPreviewCache::sharedInstance()};
    auto *window = new VHWindow(services);
    // setWindow leaves ownership alone, so it is recorded here; without it the destructor would
    // leave this window undeleted.
    m_ownsWindow = true;
    setWindow(window);
    // Queued, so that the window's closing code has returned before the application quits.
    connect(window, &VHWindow::closed, qApp, &QApplication::quit, Qt::QueuedConnection);
    // Direct, because the session manager takes its answer only while the signal is being
    // delivered; commitData must have decided by the time it returns.
    connect(
        qApp, &QGuiApplication::commitDataRequest, this, &VHAppDelegate::commitData, Qt::DirectConnection);
    // The delegate is made the parent, which is how the destructor recognises its own driver.
    setImporter(new VHImporter(VHDatabase::sharedInstance(), Defaults::standard(), window->window(), this));
    m_window->showWindow();
}

void VHAppDelegate::applicationShouldHandleReopen()
{
    if (m_window)
        m_window->showWindow();
}

void VHAppDelegate::commitData(QSessionManager &manager)
{
    if (!m_window)
        return;
    bool interacted = false;
    // The lambda runs only if a question is needed. It captures locals by reference, so it must
    // not be called once settleForLogout has returned.
    const bool mayLogOut = m_window->settleForLogout([&manager, &interacted] {
        interacted = manager.allowsInteraction();
        return interacted;
    });
    if (!mayLogOut)
        manager.cancel();
    // Permission to interact, once granted, has to be handed back so the session manager can go on
    // with other programs. If nothing was asked, `interacted` is still false and there is nothing
    // to release.
    if (interacted)
        manager.release();
}

void VHAppDelegate::terminate(int signalNumber)
{
    // exchange returns the old value while setting the flag: the first signal reads false and goes
    // on, each later one reads true and stops here. The flag is not reset.
    if (std::exchange(m_terminating, true)) {
        qCInfo(vhAppLog) << "signal" << signalNumber << "while ending: the save goes on";
        return;
    }
    qCInfo(vhAppLog) << "ending on signal" << signalNumber;
    if (!m_window) {
        QCoreApplication::exit(0);
        return;
    }
    // The callback ends the program whether or not everything was settled; the result only decides
    // if a warning is logged. The exit code is 0 both ways.
    m_window->settleForTermination(
        [](bool settled) {
            if (!settled)
                qCWarning(vhAppLog) << "ending with what could not be saved";
            // Every event loop ends, a question's or a dialog's too; main() then
            // runs the quit steps.
            QCoreApplication::exit(0);
        },
        VHTiming::ms(TerminationWaitSeconds));
}

void VHAppDelegate::applicationWillTerminate()
{
    // The password clipboard is null if applicationDidFinishLaunching has not run; quit then skips
    // that step.
    quit(VHHelperProxy::sharedInstance(), Defaults::standard(), m_passwordClipboard.get());
}

// Works only on its arguments, so it needs no launched delegate. The helper is told first and shut
// down last, which leaves its message time to go out during the steps between.
void VHAppDelegate::quit(VHHelperProxy &helper, Defaults &defaults, VHPasswordClipboard *clipboard)
{
    if (!defaults.boolValue(VHSettingsKeys::EnableKelvaHelper))
        helper.stopHelper();
    else
        helper.logout();
    if (clipboard)
        clipboard->clearIfNeeded();
    defaults.sync();
    // Lets the last message reach the helper before the program ends.
    helper.shutdown();
}

void VHAppDelegate::acceptHandOver(VHIpcConnection *connection)
{
    connect(connection, &VHIpcConnection::messageReceived, this, [this, connection](const VHIpcMessage &message) {
        // Accepts exactly two forms: openURL with one string, or reopen with no arguments.
        // Anything else closes the connection, while an accepted message leaves it open for more.
        if (message.op == u"openURL" && message.args.size() == 1 && message.args.at(0).isString()) {
            handleURL(QUrl(message.args.at(0).toString().left(512)));
            // The window comes forward even when handleURL turned the address down.
            applicationShouldHandleReopen();
        } else if (message.op == u"reopen" && message.args.isEmpty()) {
            applicationShouldHandleReopen();
        } else {
            connection->close();
        }
    });
}

void VHAppDelegate::handleURL(const QUrl &url)
{
    if (url.scheme().compare(u"kelvaedit", Qt::CaseInsensitive) != 0)
        return;
    // URL parsers lower-case the host; stored uuids are upper case.
    const QString host = url.host().toUpper();
    // A host that is no canonical UUID becomes an empty string, and the window is still called
    // with it. Only a wrong scheme stops earlier.
    const QString uuid = VHUtils::isCanonicalUUID(host) ? host : QString();
    // The window, made at launch before any address is handled, keeps it.
    if (m_window)
        m_window->editItemFromAddress(uuid);
    else
        qCWarning(vhAppLog) << "an edit address came before the window: ignored";
}

QString VHAppDelegate::editableUUID() const
{
    return m_window ? m_window->browseState().editAddress() : QString();
}

QStringList VHAppDelegate::importers()
{
    QStringList names;
    for (const std::shared_ptr<VHDatabaseImporter> &importer : VHDatabaseImporter::importers())
        names.append(importer->name());
    return names;
}

VHImporter *VHAppDelegate::importer() const
{
    return m_importer;
}

// Takes no ownership and does not delete the driver it replaces. Null is allowed and tells the
// window that import and export are unavailable.
void VHAppDelegate::setImporter(VHImporter *importer)
{
    m_importer = importer;
    if (m_window)
        m_window->setExchangeAvailable(importer != nullptr);
}

void VHAppDelegate::menuWillOpen(QMenu *menu)
{
    // Removes the entries of the last opening, which would otherwise appear twice; their
    // connections go with them.
    menu->clear();
    for (const std::shared_ptr<VHDatabaseImporter> &importer : VHDatabaseImporter::importers()) {
        QAction *action = menu->addAction(importer->name() + QStringLiteral("…"));
        // The data keeps the plain name, without the ellipsis added to the visible text.
        action->setData(importer->name());
        // The lambda shares ownership of its importer, so that stays alive as long as the entry
        // does. The driver is looked up at the click, so one set after the menu was filled is
        // used.
        connect(action, &QAction::triggered, this, [this, importer] {
            if (m_importer)
                m_importer->importDatabase(importer);
        });
    }
}

void VHAppDelegate::exportDatabase()
{
    if (m_importer)
        m_importer->exportDatabase();
}

void VHAppDelegate::exportDatabaseAsFolder()
{
    // The driver's two calls have similar names: databaseExport serves the folder export,
    // exportDatabase the action above.
    if (m_importer)
        m_importer->databaseExport();
}

void VHAppDelegate::checkForUpdates()
{
    // The updater exists only after applicationDidFinishLaunching; before that, or without a
    // window, the request does nothing.
    if (m_updater && m_window)
        m_updater->checkForUpdates(m_window->window());
}
