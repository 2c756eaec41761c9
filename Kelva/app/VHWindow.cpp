#include "VHWindow.h"

#include "Defaults.h"
#include "VHAlert.h"
#include "VHAssert.h"
#include "VHAttributedString.h"
#include "VHBackups.h"
#include "VHBroadcasterWindow.h"
#include "VHCloseGuard.h"
#include "VHDamagedItemsNotice.h"
#include "VHDatabase.h"
#include "VHDetailView.h"
#include "VHDynamicTextField.h"
#include "VHEditAddressOpener.h"
#include "VHFileView.h"
#include "VHHelperProxy.h"
#include "VHIdleTimeSource.h"
#include "VHItemView.h"
#include "VHLockController.h"
#include "VHLockCurtain.h"
#include "VHLockTransition.h"
#include "VHLockView.h"
#include "VHMenuState.h"
#include "VHNotifier.h"
#include "VHPasswordClipboard.h"
#include "VHPreferencesJobs.h"
#include "VHPreferencesWindow.h"
#include "VHScreenLockMonitor.h"
#include "VHSettingsKeys.h"
#include "VHSetupView.h"
#include "VHSidebarView.h"
#include "VHSplitView.h"
#include "VHStorageMoveJournal.h"
#include "VHStorageSettings.h"
#include "VHStoreLocations.h"
#include "VHTiming.h"
#include "VHTitleBarView.h"
#include "VHTransitionOverlay.h"
#include "VHTransitionSnapshots.h"
#include "VHTypes.h"
#include "VHUrlOpener.h"
#include "VHWindowMenus.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <mutex>

Q_LOGGING_CATEGORY(vhWindowLog, "kelva.window")

namespace {


} // namespace

VHWindow::VHWindow(const VHShellServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_window(new VHBroadcasterWindow)
    , m_content(new QWidget)
    , m_splitView(new VHSplitView)
    , m_contentSplitView(new VHSplitView)
    , m_lockView(new VHLockView)
    , m_lock(new VHLockController(services, *m_lockView, this))
    , m_curtain(new VHLockCurtain(m_window, this))
    , m_titleBarView(new VHTitleBarView)
    , m_sidebarView(new VHSidebarView(services.store, m_state, this))
    , m_itemView(new VHItemView({.store = services.store,
                                 .defaults = services.defaults,
                                 .previewCache = services.previewCache,
                                 .passwordClipboard = services.passwordClipboard,
                                 .urlOpener = services.urlOpener},
                                m_state, m_sidebarView->presenter(), this))
    , m_detailView(new VHDetailView(
          {.store = services.store, .defaults = services.defaults, .previewCache = services.previewCache}, m_state,
          this))
    , m_transition(new VHLockTransition(*m_content, this))
    , m_damagedItemsNotice(new VHDamagedItemsNotice)
    , m_closeGuard(new VHCloseGuard(*m_window, m_state, *m_detailView, [this] { return isLocked(); }, this))
    , m_menuState(std::make_unique<VHMenuState>(VHMenuState::Panes{.state = m_state,
          .sidebar = *m_sidebarView,
          .list = *m_itemView,
          .detail = *m_detailView,
          .defaults = services.defaults,
          .locked = [this] { return isLocked(); },
          .assistantShown = [this] { return isSetupViewShown(); }}))
    , m_editAddress(std::make_unique<VHEditAddressOpener>(VHEditAddressOpener::Panes{.store = services.store,
          .state = m_state,
          .sidebar = *m_sidebarView,
          .list = *m_itemView,
          .detail = *m_detailView}))
{
    windowDidLoad();
}

VHWindow::~VHWindow()
{
    m_curtain->forget();
    m_services.store.disconnect(this);
    // Focus moves while the widgets go; the panes must not be asked about it.
    disconnect(qApp, nullptr, this, nullptr);
    delete m_closeGuard;
    delete m_window;
    // The panes go before the state they hold a reference to.
    delete m_detailView;
    delete m_itemView;
    delete m_sidebarView;
}

void VHWindow::connectPanes(VHBrowseState &state, VHItemView &list, VHDetailView &detail)
{
    // The detail pane loads its own copy of the record off the GUI thread: the
    // list hands it the selected row's identity. First, so that whoever else
    // follows the selection finds the detail pane on the new item.
    // Several items selected: the pane shows none of them, and says so.
    const auto follow = [&list, &detail] {
        const qsizetype count = list.selectedCount();
        detail.setSelectionCount(count);
        detail.changeItem(count > 1 ? nullptr : list.selectedRecord(), false, false, true);
    };
    connect(&state, &VHBrowseState::selectionChanged, &detail, follow);
    connect(&list, &VHItemView::severalSelectedChanged, &detail, follow);
    connect(&list, &VHItemView::newItemTrashed, &detail, &VHDetailView::cancel);
    connect(&list, &VHItemView::editCancelRequested, &detail, &VHDetailView::cancel);
    connect(&detail, &VHDetailView::focusHandedBack, &list, &VHItemView::makeFirstResponder);
}

void VHWindow::showWindow()
{
    // Minimized, it comes back as it was before (maximized or not): raising
    // and activating leave an iconified window where it is.
    if (m_window->isMinimized())
        m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

VHSetupView *VHWindow::setupView() const
{
    return m_setupView;
}

bool VHWindow::isAnimating() const
{
    return m_transition->isRunning();
}

bool VHWindow::isSetupViewShown() const
{
    return m_setupView && m_setupView->parentWidget();
}

QAction *VHWindow::action(const QString &objectName) const
{
    return m_window->findChild<QAction *>(objectName);
}

// ---------------------------------------------------------------------------
// Building and the start-up decision

void VHWindow::windowDidLoad()
{
    m_window->setWindowTitle(QStringLiteral("Kelva"));
    m_window->resize(1000, 640);
    m_window->setMinimumSize(720, 460);
    m_window->setCentralWidget(m_content);
    auto *grid = new QGridLayout(m_content);
    grid->setContentsMargins(0, 0, 0, 0);
    m_content->setObjectName(QStringLiteral("contentView"));

    m_splitView->setObjectName(QStringLiteral("splitView"));
    m_contentSplitView->setObjectName(QStringLiteral("contentSplitView"));
    m_splitView->setColor(QColor::fromRgbF(0.7f, 0.7f, 0.7f));
    m_contentSplitView->setColor(QColor::fromRgbF(0.7f, 0.7f, 0.7f));
    m_splitView->setDividerLimits(40, 250);
    m_contentSplitView->setDividerLimits(200, 350);

    m_sidebarView->setLockCheck([this] { return isLocked(); });
    m_detailView->setLockCheck([this] { return isLocked(); });
    m_sidebarView->searchField()->show();
    m_splitView->addPane(m_sidebarView->view());
    m_splitView->addPane(m_contentSplitView);
    m_contentSplitView->addPane(m_itemView->view());
    auto *detailViewPlaceholder = new QWidget;
    detailViewPlaceholder->setObjectName(QStringLiteral("detailViewPlaceholder"));
    detailViewPlaceholder->setAutoFillBackground(true);
    detailViewPlaceholder->setPalette(QPalette(Qt::white));
    new QGridLayout(detailViewPlaceholder);
    detailViewPlaceholder->layout()->setContentsMargins(0, 0, 0, 0);
    m_contentSplitView->addPane(detailViewPlaceholder);
    m_splitView->setSizes({200, 800});
    m_contentSplitView->setSizes({260, 540});
    changeDetailView(m_detailView->view());

    grid->addWidget(m_splitView, 0, 0);
    grid->addWidget(m_lockView, 0, 0);
    // Under the panes, shown only while they are.
    grid->addWidget(m_damagedItemsNotice, 1, 0);
    grid->setRowStretch(0, 1);
    // The window starts behind the lock screen.
    m_splitView->hide();
    m_titleBarView->setLockAvailable(false);

    m_menus = new VHWindowMenus(m_window->menuBar(), this);
    connectMenus();
    m_window->addToolBar(Qt::TopToolBarArea, m_titleBarView);

    connect(m_titleBarView, &VHTitleBarView::lock, this, &VHWindow::lock);
    connect(m_transition, &VHLockTransition::finished, this, &VHWindow::animationDidStop);
    m_lock->setBusyCheck([this] { return m_state.busy(); });
    connect(m_lock, &VHLockController::willLock, this, &VHWindow::windowWillLock);
    connect(m_lock, &VHLockController::locked, this, &VHWindow::showLockScreen);
    connect(m_lock, &VHLockController::unlocked, this, &VHWindow::showPanes);
    connectPanes(m_state, *m_itemView, *m_detailView);
    connect(&m_state, &VHBrowseState::selectionChanged, this, [this] {
        m_editAddress->selectionChanged();
        validateMenus();
    });
    // The detail pane's item, edit mode and write, and the new item.
    connect(&m_state, &VHBrowseState::editChanged, this, &VHWindow::validateMenus);
    connect(m_detailView, &VHDetailView::reselectRequested, this, &VHWindow::selectItem);
    connect(m_detailView, &VHDetailView::copyRequested, this, &VHWindow::doCopyPasswordToClipboard);
    connect(m_detailView, &VHDetailView::openUrlRequested, this, &VHWindow::openURL);
    // The keyboard goes on in the item list when the sidebar is done with it.
    connect(m_sidebarView, &VHSidebarView::namingEnded, m_itemView, &VHItemView::makeFirstResponder);
    connect(m_itemView, &VHItemView::commandsEnabledChanged, this, &VHWindow::validateMenus);
    connect(&m_state, &VHBrowseState::sortChanged, this, &VHWindow::validateMenus);
    connect(&m_state, &VHBrowseState::trashChanged, this, &VHWindow::validateMenus);
    connect(&m_state, &VHBrowseState::folderChanged, this, &VHWindow::validateMenus);
    // Rename acts on the list that has the keyboard: folders, attachments or items.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        validateMenus();
    });
    connect(this, &VHWindow::windowWillLock, m_itemView, &VHItemView::closePopups);
    connect(this, &VHWindow::windowWillLock, m_sidebarView, &VHSidebarView::closePopups);
    connect(this, &VHWindow::windowWillLock, m_detailView, &VHDetailView::windowWillLock);
    connect(this, &VHWindow::windowDidUnlock, m_detailView, &VHDetailView::windowDidUnlock);
    const QString concealKey = VHSettingsKeys::ConcealPasswords;
    m_detailView->setConcealPasswords(m_services.defaults.boolValue(concealKey));
    connect(&m_services.defaults, &Defaults::valueChanged, this, [this, concealKey](const QString &key) {
        if (key == concealKey) {
            m_detailView->setConcealPasswords(m_services.defaults.boolValue(concealKey));
            validateMenus();
        }
    });
    connect(m_window, &VHBroadcasterWindow::windowWillClose, this, &VHWindow::windowWillClose);
    m_window->setCloseCheck([this] { return m_closeGuard->mayClose(); });
    connect(m_window, &VHBroadcasterWindow::windowDidResignKey, m_lock, &VHLockController::windowDeactivated);

    // The store posts from its update thread: everything comes here queued.
    VHDatabase &store = m_services.store;
    connect(&store, &VHDatabase::stateChanged, this, &VHWindow::displayState, Qt::QueuedConnection);
    connect(&store, &VHDatabase::busyStateChanged, m_lock, &VHLockController::busyStateChanged,
            Qt::QueuedConnection);
    connect(&store, &VHDatabase::updated, this, &VHWindow::databaseUpdated, Qt::QueuedConnection);
    connect(&m_services.helper, &VHHelperProxy::helperUnavailable, this, [this](const QString &reason) {
        m_titleBarView->setNotice(reason.isEmpty()
                ? QString()
                : tr("KelvaHelper is not running and cannot be started, so "
                     "browser extensions get no logins. Quit Kelva and open it "
                     "again to try once more."));
    });

    // A storage move that a kill interrupted is finished or undone before the
    // settings are read; the helper then follows wherever they now point.
    if (VHStorageMoveJournal(m_services.defaults).recover() != VHStorageMoveJournal::Recovery::None)
        m_services.helper.changeStorageConfiguration();
    const VHStorageSettings storage(m_services.defaults);
    if (storage.isFolderMissing()) {
        displaySetupView();
        // Its folder is watched all the same: the database opens once it is back.
        if (storage.applyTo(m_services.store))
            m_services.store.updateCache();
    } else if (storage.isChosen())
        loadDatabase();
    else
        firstRun();

    m_services.helper.sendLoginIfNeeded();
    validateMenus();
}

void VHWindow::connectMenus()
{
    using Command = VHWindowMenus::Command;
    const std::pair<Command, void (VHWindow::*)()> commands[] = {
        {Command::Lock, &VHWindow::lock},
        {Command::Find, &VHWindow::find},
        {Command::Rename, &VHWindow::rename},
        {Command::Preferences, &VHWindow::showPreferences},
        {Command::EditItem, &VHWindow::editItem},
        {Command::SaveItem, &VHWindow::saveItem},
        {Command::ToggleConcealPasswords, &VHWindow::toggleConcealPasswords},
        {Command::Help, &VHWindow::showHelp},
        {Command::CheckForUpdates, &VHWindow::checkForUpdates},
        {Command::Export, &VHWindow::exportRequested},
        {Command::ExportAsFolder, &VHWindow::exportAsFolderRequested},
    };
    for (const auto &[command, slot] : commands)
        connect(m_menus->action(command), &QAction::triggered, this, slot);
    connect(m_menus->action(Command::Quit), &QAction::triggered, m_window, &QWidget::close);
    connect(m_menus, &VHWindowMenus::importMenuAboutToShow, this, &VHWindow::importMenuAboutToShow);
    connect(m_menus, &VHWindowMenus::moveToMenuAboutToShow, &m_itemView->menus(),
            &VHItemMenus::fillSelectionMoveToMenu);
    // Erasing for good from the menu or its shortcut asks first, as the Trash
    // row of the sidebar does (the list's own context menu does not).
    connect(m_menus->action(Command::EmptyTrash), &QAction::triggered, m_sidebarView,
        &VHSidebarView::confirmEmptyTrash);
    connect(m_itemView, &VHItemView::emptyTrashRequested, m_sidebarView, &VHSidebarView::emptyTrash);
    const std::pair<Command, void (VHItemView::*)()> listCommands[] = {
        {Command::NewItem, &VHItemView::addItem},
        {Command::MoveToTrash, &VHItemView::moveToTrash},
        {Command::RestoreItem, &VHItemView::restoreItem},
        {Command::SortByTitle, &VHItemView::sortByTitle},
        {Command::SortByDateCreated, &VHItemView::sortByDateCreated},
        {Command::SortByDateModified, &VHItemView::sortByDateModified},
        {Command::SortAscending, &VHItemView::sortAscending},
        {Command::SortDescending, &VHItemView::sortDescendingOrder},
    };
    for (const auto &[command, slot] : listCommands)
        connect(m_menus->action(command), &QAction::triggered, m_itemView, slot);
}

void VHWindow::loadDatabase()
{
    if (!VHStorageSettings(m_services.defaults).applyTo(m_services.store)) {
        // A chosen folder we no longer know: the store must not start without it.
        displaySetupView();
        return;
    }
    m_services.store.updateCache();
}

void VHWindow::firstRun()
{
    QTimer::singleShot(0, this, &VHWindow::displaySetupView);
}

void VHWindow::displaySetupView()
{
    VH_ASSERT(QThread::currentThread() == qApp->thread(), "displaySetupView is not on the main thread");
    VHPreferencesWindow::hidePreferences();
    // Nothing hidden at a lock comes back over the assistant.
    m_curtain->forget();
    m_firstLogin = true;
    // The assistant can replace an unlocked window (its database was deleted):
    // the panes are gone, so nothing may act as if they were still open.
    m_lock->assistantShown();
    finishAnimation();
    m_lockView->hide();
    m_damagedItemsNotice->hide();
    if (m_setupView)
        m_setupView->deleteLater();
    // A location chosen earlier whose database is not there (moved away,
    // removed, its folder gone) is no first run: the assistant says where it
    // is missing, and the database opens once it is back (displayState).
    const QString missing = chosenPackage();
    const bool migration = missing.isEmpty() && VHStorageSettings(m_services.defaults).isFolderMissing();
    m_setupView = new VHSetupView(m_services, this, migration, m_content);
    if (!missing.isEmpty())
        m_setupView->setMissingDatabase(missing);
    static_cast<QGridLayout *>(m_content->layout())->addWidget(m_setupView, 0, 0);
    m_splitView->hide();
    m_setupView->show();
    m_titleBarView->setLockAvailable(false);
    m_window->makeFirstResponder(nullptr);
    validateMenus();
}

void VHWindow::hideSetupView(bool locked)
{
    QPointer<VHSetupView> setup = m_setupView;
    m_setupView = nullptr;
    if (locked) {
        if (setup) {
            setup->hide();
            setup->deleteLater();
        }
        m_lockView->show();
        m_lock->assistantHidden(true);
        m_splitView->hide();
        m_lockView->focusPassword();
        validateMenus();
        return;
    }
    m_lock->assistantHidden(false);
    // The panes show from here on, with the assistant's folder selected.
    m_firstLogin = false;
    m_sidebarView->searchField()->setEnabled(true);
    m_splitView->show();
    m_titleBarView->setLockAvailable(true);
    m_lockView->hide();
    if (setup) {
        // Its picture is taken before it hides.
        finishAnimation();
        m_transition->playLeaving(setup);
        setup->hide();
        setup->deleteLater();
    }
    validateMenus();
}

void VHWindow::changeDetailView(QWidget *view)
{
    auto *placeholder = m_window->findChild<QWidget *>(QStringLiteral("detailViewPlaceholder"));
    if (!placeholder)
        placeholder = m_contentSplitView->widget(1);
    QLayout *layout = placeholder->layout();
    while (QLayoutItem *old = layout->takeAt(0)) {
        if (QWidget *w = old->widget(); w && w != view)
            w->setParent(nullptr);
        delete old;
    }
    for (QWidget *child : placeholder->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child != view)
            child->setParent(nullptr);
    }
    layout->addWidget(view);
}

// ---------------------------------------------------------------------------
// Sign-in and commands

void VHWindow::login()
{
    m_lock->signIn();
}

void VHWindow::logout()
{
    m_services.store.setPassword(QString());
}

void VHWindow::editItem()
{
    m_detailView->edit();
}

void VHWindow::saveItem()
{
    m_detailView->save();
}

void VHWindow::showPreferences()
{
    if (isLocked() || isSetupViewShown())
        return;
    VHPreferencesServices services{m_services.store, m_services.defaults, m_services.helper, m_services.urlOpener};
    services.locked = [lock = QPointer<VHLockController>(m_lock)] { return !lock || lock->isLocked(); };
    VHPreferencesWindow::displayPreferences(services, m_window);
}

void VHWindow::toggleConcealPasswords()
{
    Defaults &defaults = m_services.defaults;
    defaults.setValue(VHSettingsKeys::ConcealPasswords, !defaults.boolValue(VHSettingsKeys::ConcealPasswords));
}

void VHWindow::showHelp()
{
    m_services.urlOpener.openUrl(QUrl(QStringLiteral("https://www.varnhollow.com/kelva/manual.html")));
}

void VHWindow::checkForUpdates()
{
    Q_EMIT checkForUpdatesRequested();
}

void VHWindow::editItemFromAddress(const QString &uuid)
{
    m_editAddress->open(uuid);
}

void VHWindow::selectItem(const QString &uuid)
{
    QString parent;
    {
        std::lock_guard locked(m_services.store);
        if (const VHItemPtr item = m_services.store.itemWithUID(uuid); item && item->parentItem())
            parent = item->parentItem()->uuid();
    }
    if (!parent.isEmpty())
        m_sidebarView->selectItemWithUID(parent);
    m_itemView->selectItemWithUID(uuid);
}

void VHWindow::setExchangeAvailable(bool available)
{
    m_menuState->setExchangeAvailable(available);
    validateMenus();
}

void VHWindow::find()
{
    m_window->makeFirstResponder(m_sidebarView->searchField());
}

void VHWindow::rename()
{
    m_menuState->rename();
}

// ---------------------------------------------------------------------------
// Lock and unlock

bool VHWindow::isLocked() const
{
    return m_lock->isLocked();
}

void VHWindow::lock()
{
    m_lock->lock();
}

void VHWindow::unlock()
{
    m_lock->unlock();
}

void VHWindow::showLockScreen()
{
    m_titleBarView->setLockAvailable(false);
    if (isSetupViewShown()) {
        validateMenus();
        return;
    }
    // Nothing covers the lock screen, and nothing acts on the store behind it.
    m_damagedItemsNotice->hide();
    m_curtain->lower();
    m_lockView->show();
    m_lockView->focusPassword();
    m_transition->play(m_splitView, m_lockView, true);
    m_splitView->hide();
    validateMenus();
}

void VHWindow::showPanes()
{
    // Signed in from the helper's window, the user goes on there: the main
    // window taking the keyboard would close it and answer the browser nothing.
    m_curtain->raise(m_lock->wasUnlockedByTyping());
    m_splitView->show();
    m_sidebarView->update();
    applySelectionAfterUnlock();
    m_titleBarView->setLockAvailable(true);
    m_itemView->update();
    // Never under an edit, nor over the new item: the pane decides.
    m_detailView->update();
    // The keyboard leaves the password field now, for nothing until the end of
    // the animation gives it where it belongs: with the lock view hidden, Qt
    // passed it to the next control, the title bar's Lock button, which a
    // screen reader then named first after every unlock.
    if (m_lockView->isAncestorOf(QApplication::focusWidget()))
        m_window->makeFirstResponder(nullptr);
    m_transition->play(m_lockView, m_splitView, false);
    m_lockView->hide();
    validateMenus();
}

void VHWindow::applySelectionAfterUnlock()
{
    if (m_editAddress->reopenAtUnlock())
        return;
    if (!m_firstLogin)
        return;
    m_firstLogin = false;
    // Settings without a folder (new ones over a database that exists) open
    // on the first folder, as the set-up leaves a new database.
    m_sidebarView->selectItemWithUIDOrFirstFolder(
        m_services.defaults.stringValue(VHSettingsKeys::SelectedSidebarItem));
    m_itemView->update();
    m_itemView->selectItemWithUID(m_services.defaults.stringValue(VHSettingsKeys::SelectedItem));
}

void VHWindow::animationDidStop(bool locking)
{
    if (locking) {
        if (isLocked()) {
            m_lockView->focusPassword();
            m_sidebarView->searchField()->setEnabled(false);
        }
        return;
    }
    if (isLocked())
        return;
    m_sidebarView->searchField()->setEnabled(true);
    Q_EMIT windowDidUnlock();
    showDamagedItemsNotice(true);
    // The detail pane takes the keyboard back to the field it was in when the
    // window locked; otherwise the item list has it.
    if (!m_detailView->view()->isAncestorOf(QApplication::focusWidget()))
        m_itemView->makeFirstResponder();
}

void VHWindow::finishAnimation()
{
    if (m_transition->cancel())
        animationDidStop(isLocked());
}

void VHWindow::databaseUpdated()
{
    // The other program wrote, and the store does not say which items: the
    // panes hear it as they hear this program's writes. The lists refill; the
    // detail pane reloads what it shows, unless it is editing it or it is the
    // new item.
    m_state.announceStoreWritten({});
    // The shown item may have gone to the Trash.
    validateMenus();
    showDamagedItemsNotice(false);
}

void VHWindow::showDamagedItemsNotice(bool atUnlock)
{
    if (isLocked() || isSetupViewShown())
        return;
    const int count = m_services.store.unreadableRecords();
    if (!atUnlock && count == m_damagedItemsNotice->count())
        return;
    m_damagedItemsNotice->showCount(count, VHBackups(m_services.store).backupsFolder());
}

QString VHWindow::chosenPackage() const
{
    const VHStorageSettings storage(m_services.defaults);
    switch (storage.type()) {
    case VHDatabaseStorageTypeLocal:
        return m_services.store.localStorageURL();
    case VHDatabaseStorageTypeDropbox:
        return storage.folder().isEmpty() ? QString() : VHStoreLocations::packageInFolder(storage.folder());
    default:
        return {};
    }
}

void VHWindow::displayState(int state)
{
    if (isSetupViewShown()) {
        // The missing database is back (locked, or unreadable: the lock screen
        // says which), and the user has not set out to use another one.
        if (state != VHDatabaseStateNone && state != VHDatabaseStateDeleted && state != VHDatabaseStateConfigChanged
            && m_setupView->isWaitingForDatabase() && !m_services.store.isPackageMissing()) {
            hideSetupView(true);
            m_lock->displayState(state);
        }
        return;
    }
    if (state == VHDatabaseStateDeleted) {
        displaySetupView();
        return;
    }
    m_lock->displayState(state);
}

// ---------------------------------------------------------------------------
// Menus, closing, clipboard

void VHWindow::validateMenus()
{
    if (m_menus)
        m_menuState->apply(*m_menus);
}

void VHWindow::windowWillClose()
{
    Defaults &defaults = m_services.defaults;
    // A window that never showed its panes has not restored the saved selection
    // yet: its empty panes must not overwrite it.
    if (m_firstLogin) {
        defaults.sync();
        Q_EMIT closed();
        return;
    }
    if (const QString folder = m_state.folder().uuid; !folder.isEmpty())
        defaults.setValue(VHSettingsKeys::SelectedSidebarItem, folder);
    else
        defaults.remove(VHSettingsKeys::SelectedSidebarItem);
    if (const QString item = m_state.selectedItem(); !item.isEmpty())
        defaults.setValue(VHSettingsKeys::SelectedItem, item);
    else
        defaults.remove(VHSettingsKeys::SelectedItem);
    defaults.sync();
    Q_EMIT closed();
}

bool VHWindow::workRunning() const
{
    return m_closeGuard->workRunning();
}

void VHWindow::setWorkCheck(std::function<bool()> running)
{
    m_closeGuard->setWorkCheck(std::move(running));
}

void VHWindow::settleBeforeClosing(std::function<void(bool)> done, std::function<bool()> mayAsk)
{
    m_closeGuard->settleBeforeClosing(std::move(done), std::move(mayAsk));
}

bool VHWindow::settleForLogout(const std::function<bool()> &mayAsk)
{
    return m_closeGuard->settleForLogout(mayAsk);
}

void VHWindow::settleForTermination(std::function<void(bool)> done, int timeoutMs)
{
    m_closeGuard->settleForTermination(std::move(done), timeoutMs);
}

void VHWindow::doCopyPasswordToClipboard(const QString &password)
{
    m_services.passwordClipboard.copyPassword(password);
}

void VHWindow::openURL(const QUrl &url)
{
    // The opener beeps itself when it refuses or fails.
    m_services.urlOpener.openUrl(url);
}
