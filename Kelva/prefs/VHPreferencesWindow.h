#pragma once

#include "VHPreferencesServices.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QAbstractButton;
class QPropertyAnimation;
class VHBackupsPane;
class VHExtensionsPane;
class VHGeneralPane;
class VHPasswordSheet;
class VHPreferencesForwarder;
class VHPreferencesJobs;
class VHProgressSheet;
class VHUpdatesPane;

// The one preferences window of the program: four panes chosen from a tool bar
// (General, Extensions, Backups, Updates). While it exists, every change of a
// forwarded setting is sent to the helper. Store work of its panes runs off the
// GUI thread; the window waits for it before it goes, and before the program
// quits.
class VHPreferencesWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VHPreferencesWindow)

public:
    enum Pane { General = 0, Extensions = 1, Backups = 2, Updates = 3 };

    // Creates the window on first use (with `mainWindow` as its owner) and shows it.
    static void displayPreferences(const VHPreferencesServices &services, QWidget *mainWindow);
    // Closes the window when there is one.
    static void hidePreferences();
    static VHPreferencesWindow *current();

    // Tests make their own window.
    VHPreferencesWindow(const VHPreferencesServices &services, QWidget *mainWindow);
    ~VHPreferencesWindow() override;

    // The pane of a stored tag; any other value is the General pane.
    static Pane paneForTag(qint64 tag);
    // Stores the tag and shows its pane.
    void changePreferenceByTag(qint64 tag);
    Pane currentPane() const { return m_pane; }
    // Whether the window is sliding to the height of a newly chosen pane.
    bool isResizing() const;
    QWidget *paneWidget(Pane pane) const;

    // Brings every pane up to date with the store and the settings (done each
    // time the window becomes active).
    void refresh();
    // Waits for the work of the panes that is still running.
    void waitForWork();

    VHGeneralPane *generalPane() const { return m_general; }
    VHExtensionsPane *extensionsPane() const { return m_extensions; }
    VHBackupsPane *backupsPane() const { return m_backups; }
    VHUpdatesPane *updatesPane() const { return m_updates; }
    VHPasswordSheet *passwordSheet() const { return m_passwordSheet; }
    VHProgressSheet *progressSheet() const { return m_progress; }
    VHPreferencesJobs *jobs() const { return m_jobs; }
    QWidget *toolBar() const { return m_toolBar; }

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    static QPointer<VHPreferencesWindow> &instance();

    VHPreferencesServices m_services;
    VHPreferencesJobs *m_jobs;
    VHPreferencesForwarder *m_forwarder;
    VHProgressSheet *m_progress;
    QWidget *m_toolBar;
    VHGeneralPane *m_general;
    VHExtensionsPane *m_extensions;
    VHBackupsPane *m_backups;
    VHUpdatesPane *m_updates;
    VHPasswordSheet *m_passwordSheet;
    std::array<QAbstractButton *, 4> m_paneButtons{};
    QPropertyAnimation *m_resize;
    Pane m_pane = General;
    bool m_animate = false; // the first pane has been shown
};
