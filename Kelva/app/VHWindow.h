#pragma once

#include "VHShellServices.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class QAction;
class QMenu;
class QWidget;
class VHAppDelegate;
class VHBroadcasterWindow;
class VHDetailView;
class VHItemView;
class VHLockController;
class VHLockView;
class VHSetupView;
class VHSidebarView;
class VHSplitView;
class VHTitleBarView;
class VHTransitionOverlay;

// The controller of the one main window: its three panes, the lock screen, the
// set-up assistant, the transitions between them, the refresh after the store
// reloaded, and the menus. When to lock and unlock is the lock controller's
// (VHLockController); the window shows what it decides. GUI thread only.
//
// The window is locked from creation until the store reports its items loaded.
class VHWindow final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHWindow)

public:
    // Builds the window and takes the start-up decision: the set-up assistant, or
    // the store configured from the saved storage settings.
    explicit VHWindow(const VHShellServices &services, VHAppDelegate *delegate = nullptr, QObject *parent = nullptr);
    ~VHWindow() override;

    VHBroadcasterWindow *window() const { return m_window; }
    VHDatabase &store() const { return m_services.store; }
    void showWindow();

    VHSidebarView *sidebarView() const { return m_sidebarView; }
    VHItemView *itemView() const { return m_itemView; }
    VHDetailView *detailView() const { return m_detailView; }
    VHSetupView *setupView() const;
    VHLockView *lockView() const { return m_lockView; }
    VHLockController *lockController() const { return m_lock; }
    VHSplitView *splitView() const { return m_splitView; }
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
    void editItemWithUUID(const QString &uuid);
    void find();
    bool isLocked() const;

    // ---- Lock and unlock (the lock controller decides; these show it) ----
    // Locks now (menu, Lock button, tests).
    void lockAnimation();
    // Unlocks now; the store must hold the password (the controller calls it
    // when the store has loaded).
    void unlockAnimation();
    bool isAnimating() const;
    // Runs the running lock or unlock animation to its end now (tests, and a
    // window that is hidden).
    void finishAnimation();

    // ---- Store states, clipboard, window services ----
    void displayState(int state);
    void databaseUpdated();
    void validateMenus();
    void windowWillClose();
    void doCopyPasswordToClipboard(const QString &password);
    // Opens a web address in the user's browser; a failure beeps.
    void openURL(const QUrl &url);

    QAction *action(const QString &objectName) const;

Q_SIGNALS:
    void windowWillLock();
    void windowDidUnlock();
    // The user closed the main window: the program ends.
    void closed();

private:
    void windowDidLoad();
    void buildMenus();
    void showLockScreen();
    void showPanes();
    void animate(QWidget *from, QWidget *to, bool locking);
    void animationDidStop(bool locking);
    void applySelectionAfterUnlock();

    VHShellServices m_services;
    QPointer<VHAppDelegate> m_delegate;
    VHBroadcasterWindow *m_window;
    QWidget *m_content;
    VHSplitView *m_splitView;
    VHSplitView *m_contentSplitView;
    VHLockView *m_lockView;
    VHLockController *m_lock;
    VHTitleBarView *m_titleBarView;
    VHSidebarView *m_sidebarView;
    VHItemView *m_itemView;
    VHDetailView *m_detailView;
    QPointer<VHSetupView> m_setupView;
    QPointer<VHTransitionOverlay> m_overlay;
    QMenu *m_importMenu = nullptr;

    bool m_firstLogin = true;
};
