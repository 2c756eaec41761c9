#pragma once

#include "VHBrowseState.h"
#include "VHShellServices.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QTimer;
class QMenu;
class QWidget;
class VHBroadcasterWindow;
class VHCloseGuard;
class VHDetailView;
class VHEditAddressOpener;
class VHItemView;
class VHLockController;
class VHLockCurtain;
class VHLockTransition;
class VHLockView;
class VHMenuState;
class VHSetupView;
class VHSidebarView;
class VHSplitView;
class VHTitleBarView;
class VHDamagedItemsNotice;
class VHWindowMenus;

// The controller of the one main window: its three panes, the lock screen, the
// set-up assistant, the transitions between them and the refresh after the
// store reloaded. When to lock and unlock is the lock controller's
// (VHLockController); the window shows what it decides. The menus are
// VHWindowMenus; the window keeps their enabling current. What belongs to the
// program rather than the window (import, export, updates) goes out as signals
// for the application delegate. The panes share what they decide through one
// browse state (VHBrowseState) the window makes for them; the window connects
// what one pane asks of another (a focus hand-off, a new item dropped). GUI
// thread only.
//
// The window is locked from creation until the store reports its items loaded.
class VHWindow final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHWindow)

public:
    // Builds the window and takes the start-up decision: the set-up assistant, or
    // the store configured from the saved storage settings.
    explicit VHWindow(const VHShellServices &services, QObject *parent = nullptr);
    ~VHWindow() override;

    // Joins the item list and the detail pane as the window joins them: the
    // detail pane follows the list's selection (the state's), Move to Trash on
    // the new item drops it, Escape in the list ends the edit as Cancel does,
    // and the keyboard goes on in the list when the detail pane is done with it.
    // The window-free tests of the panes join them with it too.
    static void connectPanes(VHBrowseState &state, VHItemView &list, VHDetailView &detail);

    VHBroadcasterWindow *window() const { return m_window; }
    VHDatabase &store() const { return m_services.store; }
    VHBrowseState &browseState() { return m_state; }
    void showWindow();

    VHSidebarView *sidebarView() const { return m_sidebarView; }
    VHItemView *itemView() const { return m_itemView; }
    VHDetailView *detailView() const { return m_detailView; }
    VHSetupView *setupView() const;
    VHLockView *lockView() const { return m_lockView; }
    VHLockController *lockController() const { return m_lock; }
    VHSplitView *splitView() const { return m_splitView; }
    VHDamagedItemsNotice *damagedItemsNotice() const { return m_damagedItemsNotice; }
    bool isSetupViewShown() const;

    // ---- Start-up and the set-up assistant ----
    void loadDatabase();
    void firstRun();
    void displaySetupView();
    // `locked`: an existing database was opened and waits for its password (the
    // lock screen stays); otherwise a new one was created and the panes show.
    void hideSetupView(bool locked);
    void changeDetailView(QWidget *view);

    // ---- Sign-in and commands ----
    void login();
    void logout();
    void editItem();
    void saveItem();
    void showPreferences();
    void toggleConcealPasswords();
    void showHelp();
    void checkForUpdates();
    // A "kelvaedit" address: selects the item and opens it for editing now, and
    // again after the next unlock (the uuid stays pending until then). An empty
    // uuid only clears what is pending.
    void editItemFromAddress(const QString &uuid);
    // Selects the item in the list, and first its folder in the sidebar when
    // the item is stored (a new one not saved yet is listed in the folder shown).
    void selectItem(const QString &uuid);
    // Whether an import and export driver is there (the delegate's).
    void setExchangeAvailable(bool available);
    void find();
    // Edits a title in place: the selected folder's when the folder list has the
    // keyboard, else the selected item's.
    void rename();
    bool isLocked() const;

    // ---- Lock and unlock (the lock controller decides; these show it) ----
    // Locks now (menu, Lock button, tests).
    void lock();
    // Unlocks now; the store must hold the password.
    void unlock();
    bool isAnimating() const;
    // Runs the running lock or unlock animation to its end now (tests, and a
    // window that is hidden).
    void finishAnimation();

    // ---- Store states, clipboard, window services ----
    // The set-up assistant takes the panes' place when the database is deleted
    // or moved away; it gives it back to the lock screen once it is back.
    void displayState(int state);
    void databaseUpdated();
    // Brings the menus' enabling up to date with the window's state.
    void validateMenus();
    VHWindowMenus *menus() const { return m_menus; }
    void windowWillClose();

    // ---- Closing (quit, the window's close button, a logout, a signal) ----
    // Nothing is lost on the way out: VHCloseGuard settles the edit and waits
    // for the work in progress first; these hand on to it.
    void settleBeforeClosing(std::function<void(bool close)> done, std::function<bool()> mayAsk = {});
    bool settleForLogout(const std::function<bool()> &mayAsk);
    void settleForTermination(std::function<void(bool settled)> done, int timeoutMs);
    bool workRunning() const;
    // The program's own long work (the delegate's import and export).
    void setWorkCheck(std::function<bool()> running);
    void doCopyPasswordToClipboard(const QString &password);
    // Opens a web address in the user's browser; a failure beeps.
    void openURL(const QUrl &url);

    QAction *action(const QString &objectName) const;

Q_SIGNALS:
    void windowWillLock();
    void windowDidUnlock();
    // The user closed the main window: the program ends.
    void closed();
    // For the application delegate: the import menu opens (fill it now), and the
    // commands that are the program's rather than the window's.
    void importMenuAboutToShow(QMenu *menu);
    void exportRequested();
    void exportAsFolderRequested();
    void checkForUpdatesRequested();

private:
    // The package of the location chosen earlier; empty when none is known.
    QString chosenPackage() const;
    void windowDidLoad();
    void connectMenus();
    void showLockScreen();
    void showPanes();
    void animationDidStop(bool locking);
    void applySelectionAfterUnlock();
    // The line about records left out as damaged: at an unlock, and again when
    // their number changes while the window is open.
    void showDamagedItemsNotice(bool atUnlock);

    VHShellServices m_services;
    VHBrowseState m_state; // outlives the panes (see the destructor)
    VHBroadcasterWindow *m_window;
    QWidget *m_content;
    VHSplitView *m_splitView;
    VHSplitView *m_contentSplitView;
    VHLockView *m_lockView;
    VHLockController *m_lock;
    VHLockCurtain *m_curtain;
    VHTitleBarView *m_titleBarView;
    VHSidebarView *m_sidebarView;
    VHItemView *m_itemView;
    VHDetailView *m_detailView;
    QPointer<VHSetupView> m_setupView;
    VHLockTransition *m_transition;
    VHDamagedItemsNotice *m_damagedItemsNotice;
    VHCloseGuard *m_closeGuard;
    VHWindowMenus *m_menus = nullptr;
    std::unique_ptr<VHMenuState> m_menuState;

    bool m_firstLogin = true;
    std::unique_ptr<VHEditAddressOpener> m_editAddress;
};
