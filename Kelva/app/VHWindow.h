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
class VHLockView;
class VHSetupView;
class VHSidebarView;
class VHSplitView;
class VHTitleBarView;
class VHTransitionOverlay;

// The controller of the one main window: its three panes, the lock screen, the
// set-up assistant, locking and unlocking, the reaction to the store's states,
// the clipboard copy and the menus. GUI thread only.
//
// The window is locked from creation until the store reports its items loaded.
// Every lock goes through the store (its password is dropped) and every unlock
// comes from it (state 5 while locked).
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
    bool isLocked() const { return m_locked; }
    int wrongPasswordCounter() const { return m_wrongPasswordCounter; }

    // ---- Lock and unlock ----
    void lockAnimation();
    void unlockAnimation();
    void autoLockTimer();
    void screenSaverDidStart();
    void windowDidResignKey();
    bool locked() const { return m_locked; }
    void setLocked(bool locked) { m_locked = locked; }
    bool dontSendLogout() const { return m_dontSendLogout; }
    void setDontSendLogout(bool on) { m_dontSendLogout = on; }
    bool isAutoLockTimerActive() const { return m_autoLockTimer.isActive(); }
    bool isAnimating() const;
    // Runs the running lock or unlock animation to its end now (tests, and a
    // window that is hidden).
    void finishAnimation();

    // ---- Store states, clipboard, window services ----
    void displayState(int state);
    void busyStateChanged(bool busy);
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
    void showTitle();
    void showWrongPasswordTitle();
    void startAutoLockTimer();
    void cancelPendingLogins();
    void animate(QWidget *from, QWidget *to, bool locking);
    void animationDidStop(bool locking);
    void applySelectionAfterUnlock();
    void deferredLoginTry();

    VHShellServices m_services;
    QPointer<VHAppDelegate> m_delegate;
    VHBroadcasterWindow *m_window;
    QWidget *m_content;
    VHSplitView *m_splitView;
    VHSplitView *m_contentSplitView;
    VHLockView *m_lockView;
    VHTitleBarView *m_titleBarView;
    VHSidebarView *m_sidebarView;
    VHItemView *m_itemView;
    VHDetailView *m_detailView;
    QPointer<VHSetupView> m_setupView;
    QPointer<VHTransitionOverlay> m_overlay;
    QMenu *m_importMenu = nullptr;

    QTimer m_autoLockTimer;
    std::unique_ptr<QObject> m_pendingLogins; // parent of the delayed sign-in tries
    bool m_locked = true;
    bool m_dontSendLogout = false;
    bool m_lockWhenPossible = false;
    bool m_firstLogin = true;
    bool m_idleUnavailableReported = false;
    int m_wrongPasswordCounter = 0;
};
